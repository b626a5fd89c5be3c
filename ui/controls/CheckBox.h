#pragma once
// TCheckBox: a check box with its caption (a BUTTON window). OnClick runs
// when the user toggles it, with the mouse or the keyboard; setting Checked
// from the program runs nothing.

#include "base/Events.h"
#include "window/WinControl.h"

class TClassRegistry;

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);

    bool Checked() const;
    void SetChecked(bool checked);

    TNotifyEvent OnClick;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void HandleDestroying() override;
    bool HandleNotification(TMessage& message) override;

private:
    bool checked_ = false;
};

void RegisterCheckBoxClass(TClassRegistry& registry);
