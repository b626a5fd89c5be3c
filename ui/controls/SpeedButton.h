#pragma once
// TSpeedButton: a push button (a BUTTON window) that never takes the keyboard
// focus: a click leaves the focus where it was, and Tab passes it by.

#include "base/Events.h"
#include "window/WinControl.h"

class TClassRegistry;

class TSpeedButton : public TWinControl {
public:
    explicit TSpeedButton(TComponent* owner);

    // Acts as a click of the user.
    void Click();

    TNotifyEvent OnClick;

protected:
    void CreateParams(TCreateParams& params) override;
    bool HandleMessage(TMessage& message) override;
    bool HandleNotification(TMessage& message) override;

private:
    bool refusingFocus_ = false;
};

void RegisterSpeedButtonClass(TClassRegistry& registry);
