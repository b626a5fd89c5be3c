#pragma once
// TTrayIcon: the program's icon in the notification area.
//
// Setting Visible adds the icon (from a form description: once the form is
// loaded, before its creation handler runs) and clearing it removes the icon;
// the icon is removed too when the component is destroyed and when the
// session ends (SessionEnd.h). Its tooltip is Hint, which starts as the
// application's title (ApplicationTitle.h): an icon that a form description
// makes visible shows the title from the start. A double-click of the
// left, right or middle button runs OnDblClick; releasing the right button
// opens PopupMenu at the cursor (TPopupMenu::Popup does the whole of it).
// When the shell starts anew (it broadcasts "TaskbarCreated"), a visible icon
// is added again. No balloon messages are ever shown.

#include "PlatformCalls.h"
#include "base/Component.h"
#include "base/Events.h"
#include "base/Handles.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

class TPopupMenu;
class TUtilityWindow;
class TClassRegistry;

// The shell call that a tray icon makes, through PlatformCalls (tests watch
// it and make it fail).
struct TTrayIconCalls {
    BOOL(WINAPI* Shell_NotifyIconA)(DWORD action, PNOTIFYICONDATAA data) = ::Shell_NotifyIconA;
};

class TTrayIcon : public TComponent {
public:
    explicit TTrayIcon(TComponent* owner);
    ~TTrayIcon() override;

    // Throws "Cannot create shell notification icon" when the shell refuses
    // the icon; Visible then stays true and the shell's next start adds it.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // The picture: an icon that the caller keeps alive, or an icon resource of
    // the program file (such as "MAINICON") loaded at the size the shell
    // shows. Without either, the system's application icon.
    HICON Icon() const;
    void SetIcon(HICON icon);
    void SetIconResource(const std::string& name);

    // The tooltip (ANSI text; the shell shows at most 127 bytes of it): the
    // application's title when the icon was made, until set.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    // The menu that the right button opens, or nullptr (also once that menu
    // was destroyed).
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* menu);

    TNotifyEvent OnDblClick;

    void Loaded() override;

    // The message that the shell sends the icon's window for mouse events.
    static constexpr UINT kCallbackMessage = WM_APP + 1;

private:
    // A message of the icon's utility window: the shell's and the broadcasts.
    bool HandleUtilityMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void HandleMouse(UINT mouseMessage);
    bool Notify(DWORD action);
    void Add();
    void Remove();

    bool visible_ = false;
    bool added_ = false;  // the shell holds the icon
    // The icon shown: the caller's (which it keeps alive) or ownIcon_; null shows the system's.
    HICON icon_ = nullptr;
    TOwnedIcon ownIcon_;  // loaded from a resource: ours to destroy
    std::string hint_;
    TPopupMenu* popupMenu_ = nullptr;
    std::weak_ptr<void> popupMenuLifetime_;
    UINT taskbarCreated_ = 0;
    std::unique_ptr<TUtilityWindow> window_;
};

void RegisterTrayIconClass(TClassRegistry& registry);
