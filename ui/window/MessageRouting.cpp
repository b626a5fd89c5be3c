#include "window/WinControl.h"

// How a message of a control's window reaches its handling. WindowProc
// (WindowBinding.cpp) takes every message of the window and hands it to
// WndProc, which offers it, in this order, to:
//
//   1. the message map (MapMessage): a handler for that message number takes
//      it over completely;
//   2. HandleMessage, the control class's own handling of its window;
//   3. the standard handling below: the cursor, the children's realignment
//      on WM_SIZE, the font of our own window classes, HandleDestroying;
//   4. for a notification that a child control sent (WM_COMMAND, WM_NOTIFY,
//      WM_DRAWITEM, ...), that child's HandleNotification;
//   5. DefaultHandler: the window class's own procedure.
//
// Steps 1, 2 and 4 end the message when they take it; step 3 ends it only
// for the cases that answer it themselves. An exception never leaves
// WindowProc: it goes to the standard error display.

namespace {

LPCSTR CursorResource(TCursor cursor)
{
    switch (cursor) {
    case crArrow: return IDC_ARROW;
    case crHandPoint: return IDC_HAND;
    case crIBeam: return IDC_IBEAM;
    case crHourGlass: return IDC_WAIT;
    case crCross: return IDC_CROSS;
    case crNo: return IDC_NO;
    case crSizeAll: return IDC_SIZEALL;
    case crDefault: break;
    }
    return nullptr;
}

// The child window that sent a notification to parent (WM_COMMAND, WM_NOTIFY,
// WM_DRAWITEM, ...), or nullptr for any other message and for menus.
HWND NotificationSender(const TMessage& message, HWND parent)
{
    switch (message.Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return reinterpret_cast<HWND>(message.LParam);
    case WM_NOTIFY: return reinterpret_cast<const NMHDR*>(message.LParam)->hwndFrom;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
        if (item->CtlType != ODT_MENU)
            return item->hwndItem;
        return nullptr;
    }
    case WM_MEASUREITEM: {
        const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(message.LParam);
        if (item->CtlType != ODT_MENU)
            return GetDlgItem(parent, static_cast<int>(item->CtlID));
        return nullptr;
    }
    case WM_DELETEITEM: return reinterpret_cast<const DELETEITEMSTRUCT*>(message.LParam)->hwndItem;
    case WM_COMPAREITEM: return reinterpret_cast<const COMPAREITEMSTRUCT*>(message.LParam)->hwndItem;
    default: return nullptr;
    }
}

}  // namespace

void TWinControl::WndProc(TMessage& message)
{
    if (const auto mapped = messageMap_.find(message.Msg); mapped != messageMap_.end()) {
        mapped->second(message);
        return;
    }
    if (HandleMessage(message) || HandleStandardMessage(message) || HandOnNotification(message))
        return;
    DefaultHandler(message);
}

bool TWinControl::HandleStandardMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETCURSOR:
        if (Cursor() != crDefault && reinterpret_cast<HWND>(message.WParam) == handle_ &&
            LOWORD(message.LParam) == HTCLIENT) {
            ::SetCursor(LoadCursorA(nullptr, CursorResource(Cursor())));
            message.Result = TRUE;
            return true;
        }
        return false;
    case WM_SIZE: RealignChildren(); return false;
    case WM_GETFONT:
        if (ownClass_) {  // our own windows draw with the control's font
            message.Result = reinterpret_cast<LRESULT>(Font().Handle());
            return true;
        }
        return false;
    case WM_SETFONT:
        if (ownClass_) {
            if (message.LParam)
                Invalidate();
            message.Result = 0;
            return true;
        }
        return false;
    case WM_DESTROY: HandleDestroying(); return false;
    default: return false;
    }
}

bool TWinControl::HandOnNotification(TMessage& message)
{
    HWND sender = NotificationSender(message, handle_);
    if (!sender || sender == handle_)
        return false;
    TWinControl* child = FromHandle(sender);
    return child && child->HandleNotification(message);
}

void TWinControl::DefaultHandler(TMessage& message)
{
    message.Result = CallWindowProcW(defaultProc_ ? defaultProc_ : DefWindowProcW, handle_, message.Msg, message.WParam,
                                     message.LParam);
}

bool TWinControl::HandleMessage(TMessage&)
{
    return false;
}

bool TWinControl::HandleNotification(TMessage&)
{
    return false;
}

void TWinControl::AnswerColorOnParentBackground(TMessage& message) const
{
    const TControl& background = Parent() ? static_cast<const TControl&>(*Parent()) : *this;
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SetTextColor(dc, ColorToRGB(Font().Color()));
    SetBkColor(dc, ColorToRGB(background.Color()));
    message.Result = reinterpret_cast<LRESULT>(background.Brush());
}

void TWinControl::MapMessage(UINT msg, TMessageHandler handler)
{
    if (handler)
        messageMap_[msg] = std::move(handler);
    else
        messageMap_.erase(msg);
}

LRESULT TWinControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    Handle();
    TMessage message{msg, wParam, lParam, 0};
    WndProc(message);
    return message.Result;
}
