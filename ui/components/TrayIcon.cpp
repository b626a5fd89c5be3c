/*
 * Keeps one notification icon in the shell in step with the component's fields. Notify builds the
 * whole record afresh from the current icon and hint, and added_ remembers whether the shell
 * accepted it. SetIcon and SetHint store their value and send it only while added_ is true;
 * earlier values go out with the later NIM_ADD. Mouse events, the taskbar broadcast and session
 * messages come in through the utility window to HandleUtilityMessage.
 */
#include "components/TrayIcon.h"

#include "Exception.h"
#include "base/ApplicationTitle.h"
#include "base/OSError.h"
#include "components/Menus.h"
#include "forms/ClassRegistry.h"
#include "window/SessionEnd.h"
#include "window/UtilityWindow.h"

#include <cstring>
#include <utility>

namespace {

constexpr UINT kIconId = 1;

}  // namespace

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner), hint_(ApplicationTitle())
{
    // The system gives every program that registers this text the same message number, or 0 on
    // failure; the handler tests for 0 so that a message numbered 0 is not taken for the
    // broadcast.
    taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
    window_ = std::make_unique<TUtilityWindow>([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        result = 0;
        return HandleUtilityMessage(message, wParam, lParam, result);
    });
}

TTrayIcon::~TTrayIcon()
{
    Remove();
}

void TTrayIcon::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    if (!visible_)
        Remove();
    else if (!Loading())
        Add();
}

void TTrayIcon::Loaded()
{
    TComponent::Loaded();
    // While loading, SetVisible only stores the flag, so the icon is added here, once icon and
    // hint are set.
    if (visible_ && !added_)
        Add();
}

HICON TTrayIcon::Icon() const
{
    return icon_ ? icon_ : LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
}

void TTrayIcon::SetIcon(HICON icon)
{
    ownIcon_.Reset();
    icon_ = icon;
    if (added_)
        Notify(NIM_MODIFY);
}

void TTrayIcon::SetIconResource(const std::string& name)
{
    TOwnedIcon icon(
        static_cast<HICON>(LoadImageA(GetModuleHandleW(nullptr), name.c_str(), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
    if (!icon)
        RaiseLastOSError();
    // SetIcon resets ownIcon_, so the new icon may move in only afterwards; the other way round,
    // SetIcon would destroy the icon just loaded. A failed load has thrown before this, leaving
    // the former picture in place.
    SetIcon(icon.Get());
    ownIcon_ = std::move(icon);
}

void TTrayIcon::SetHint(const std::string& hint)
{
    hint_ = hint;
    if (added_)
        Notify(NIM_MODIFY);
}

TPopupMenu* TTrayIcon::PopupMenu() const
{
    // The menu may be destroyed first; its expired lifetime token then keeps the stale pointer
    // from being handed out.
    return popupMenuLifetime_.expired() ? nullptr : popupMenu_;
}

void TTrayIcon::SetPopupMenu(TPopupMenu* menu)
{
    popupMenu_ = menu;
    popupMenuLifetime_ = menu ? menu->Lifetime() : std::weak_ptr<void>();
}

bool TTrayIcon::Notify(DWORD action)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = window_->Handle();
    data.uID = kIconId;
    // For a deletion the window and uID are enough to identify the icon.
    if (action != NIM_DELETE) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;  // never NIF_INFO: no balloons
        data.uCallbackMessage = kCallbackMessage;
        data.hIcon = Icon();
        // Copying one byte less than the array holds leaves the final zero from the
        // initialisation, so a longer hint is cut but still terminated.
        std::strncpy(data.szTip, hint_.c_str(), sizeof(data.szTip) - 1);
    }
    return PlatformCalls<TTrayIconCalls>().Shell_NotifyIconA(action, &data) != FALSE;
}

void TTrayIcon::Add()
{
    added_ = Notify(NIM_ADD);
    if (!added_)
        throw Exception("Cannot create shell notification icon");
}

void TTrayIcon::Remove()
{
    // A second call does nothing, so removal at the session's end and again in the destructor is
    // harmless.
    if (added_)
        Notify(NIM_DELETE);
    added_ = false;
}

bool TTrayIcon::HandleUtilityMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == kCallbackMessage) {
        // In the shell's default callback form, wParam carries the icon's id and lParam the mouse
        // message.
        if (wParam == kIconId)
            HandleMouse(static_cast<UINT>(lParam));
        return true;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // The shell started anew and knows no icons: add ours again. A shell
        // that is not ready yet sends the message once more when it is.
        if (visible_) {
            Notify(NIM_DELETE);  // in case this shell still had it
            // Unlike Add, a refusal is not thrown here: added_ becomes false and the next
            // broadcast tries again.
            added_ = Notify(NIM_ADD);
        }
        return true;
    }
    return AnswerSessionEnd({{}, [this] { Remove(); }}, message, wParam, result);
}

void TTrayIcon::HandleMouse(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case WM_RBUTTONUP:
        if (TPopupMenu* menu = PopupMenu()) {
            POINT cursor = {};
            GetCursorPos(&cursor);
            menu->Popup(cursor.x, cursor.y);
        }
        break;
    default: break;
    }
}

void RegisterTrayIconClass(TClassRegistry& registry)
{
    registry.Add<TTrayIcon>("TTrayIcon", "TComponent")
        .Boolean("Visible", &TTrayIcon::SetVisible)
        .String("Icon", &TTrayIcon::SetIconResource)
        .AnsiString("Hint", &TTrayIcon::SetHint)
        .Reference("PopupMenu", &TTrayIcon::SetPopupMenu)
        .Event("OnDblClick", &TTrayIcon::OnDblClick);
}
