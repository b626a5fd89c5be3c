/*
 * Wraps a BUTTON window and raises OnClick from its click notification, while giving back the
 * focus the window receives. The focus exchange runs through HandleMessage: WM_SETFOCUS sends the
 * focus on, and refusingFocus_ marks the WM_KILLFOCUS that follows, so that one is swallowed too.
 */
#include "controls/SpeedButton.h"

#include "forms/ClassRegistry.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 23, 22);
    SetTabStop(false);
}

void TSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TSpeedButton::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = L"BUTTON";
    params.Style |= BS_PUSHBUTTON;
    params.Style &= ~static_cast<DWORD>(WS_TABSTOP);
}

bool TSpeedButton::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETFOCUS: {
        // The button's own mouse handling gives it the focus: hand it straight
        // back, and keep the button from learning it ever had it.
        HWND previous = reinterpret_cast<HWND>(message.WParam);
        // With no valid previous window, the focus goes to the root window that holds the button.
        if (!previous || !IsWindow(previous))
            previous = GetAncestor(Handle(), GA_ROOT);
        // Set before SetFocus, which sends WM_KILLFOCUS to this button before it returns.
        refusingFocus_ = true;
        ::SetFocus(previous);
        message.Result = 0;
        return true;
    }
    case WM_KILLFOCUS:
        if (refusingFocus_) {
            refusingFocus_ = false;
            message.Result = 0;
            return true;
        }
        return false;
    default: return false;
    }
}

bool TSpeedButton::HandleNotification(TMessage& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(message.WParam) == BN_CLICKED) {
        Click();
        message.Result = 0;
        return true;
    }
    return false;
}

void RegisterSpeedButtonClass(TClassRegistry& registry)
{
    registry.Add<TSpeedButton>("TSpeedButton", "TWinControl").Event("OnClick", &TSpeedButton::OnClick);
}
