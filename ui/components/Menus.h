#pragma once
// TPopupMenu and TMenuItem: a context menu built from its items each time it
// opens. Captions are UTF-8 text and are shown through the wide functions.
//
// Menu items are owned like every component (by the form that loads them)
// and belong to the menu they were added to; destroying either side detaches
// them.

#include "base/Component.h"
#include "base/Events.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class TPopupMenu;
class TClassRegistry;
class TUtilityWindow;

// Whether the menu adds access keys (the underlined letters) to captions
// that carry none: maAutomatic does, maManual shows every caption as written.
enum TMenuAutoFlag { maAutomatic, maManual };

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    // UTF-8; an '&' marks the next character as the access key, "&&" shows one '&'.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }

    // The menu this item stands in, or nullptr.
    TPopupMenu* Menu() const { return menu_; }

    // Runs OnClick, as choosing the item in the open menu does.
    void Click();

    TNotifyEvent OnClick;

private:
    friend class TPopupMenu;
    std::string caption_;
    TPopupMenu* menu_ = nullptr;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    TMenuAutoFlag AutoHotkeys() const { return autoHotkeys_; }
    void SetAutoHotkeys(TMenuAutoFlag value) { autoHotkeys_ = value; }

    // The items in menu order. Add appends (moving the item from any other menu).
    const std::vector<TMenuItem*>& Items() const { return items_; }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);

    // The items' captions as the open menu shows them (UTF-16), access keys
    // added under maAutomatic.
    std::vector<std::wstring> ShownCaptions() const;

    // Opens the menu at the screen point, its left edge there, and returns
    // the item chosen with either mouse button or the keyboard (nullptr when
    // the menu was dismissed). owner is the window that the system ties the
    // menu to; it should be the foreground window, or the menu does not close
    // when the user clicks elsewhere.
    TMenuItem* Track(int x, int y, HWND owner);

    // The whole showing of a menu for a notification icon: makes Window()
    // the foreground window (or the menu would not close on a click
    // elsewhere), handles the messages waiting now, opens the menu at the
    // screen point on the window's behalf, posts the window a null message
    // (so that the next menu opens and closes properly) and runs the chosen
    // item's OnClick. Opens nothing when the messages handled destroyed the
    // menu or asked the program to end.
    void Popup(int x, int y);

    // The top-level window that Popup ties the menu to: the one set (the
    // program sets its application's window), else a hidden window of the
    // menu's own, made when first asked for.
    HWND Window();
    void SetWindow(HWND window) { tiedWindow_ = window; }

    // Expires when the menu is destroyed: components that refer to the menu
    // hold this to know whether their pointer is still good.
    std::weak_ptr<void> Lifetime() const { return lifetime_; }

private:
    TMenuAutoFlag autoHotkeys_ = maAutomatic;
    std::vector<TMenuItem*> items_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    HWND tiedWindow_ = nullptr;
    std::unique_ptr<TUtilityWindow> ownWindow_;
};

// TPopupMenu, and TMenuItem, whose objects stand inside their menu's object.
void RegisterPopupMenuClass(TClassRegistry& registry);
void RegisterMenuItemClass(TClassRegistry& registry);
