#pragma once
// TCustomControl: a windowed control that paints itself. Paint draws the whole
// client area, for WM_PAINT and for WM_PRINTCLIENT alike; the background is
// never erased first, so nothing flickers.

#include "window/WinControl.h"

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}

protected:
    virtual void Paint(HDC dc) = 0;
    bool HandleMessage(TMessage& message) override;
};
