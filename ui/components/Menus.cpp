/*
 * Keeps a list of menu items and builds a system menu from it at each opening. Popup brings the
 * owner window to the front, drains waiting messages, has Track show the menu and then clicks the
 * chosen item. Messages handled along the way can destroy the menu or its items, so both methods
 * hold a weak reference to lifetime_ and test it before touching members again. Items and menu
 * point at each other, and whichever is destroyed first clears the link.
 */
#include "components/Menus.h"

#include "base/Graphics.h"
#include "base/Handles.h"
#include "base/OSError.h"
#include "base/TextConversion.h"
#include "forms/ClassRegistry.h"
#include "window/MessageDispatch.h"
#include "window/UtilityWindow.h"

#include <algorithm>
#include <cwctype>

namespace {

// The access key that a caption marks with '&', or 0.
wchar_t MarkedAccessKey(const std::wstring& caption)
{
    // "Save && E&xit" gives 'X': the doubled '&' is skipped as a pair. A single '&' at the very
    // end marks nothing.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != L'&')
            continue;
        if (caption[i + 1] != L'&')
            return static_cast<wchar_t>(std::towupper(caption[i + 1]));
        ++i;  // "&&" is a plain '&'
    }
    return 0;
}

bool IsAccessKeyCandidate(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

}  // namespace

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner)
{
}

TMenuItem::~TMenuItem()
{
    if (menu_)
        menu_->Remove(this);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner)
{
}

HWND TPopupMenu::Window()
{
    if (tiedWindow_)
        return tiedWindow_;
    if (!ownWindow_)
        ownWindow_ = std::make_unique<TUtilityWindow>(nullptr);
    return ownWindow_->Handle();
}

TPopupMenu::~TPopupMenu()
{
    // The items are owned elsewhere, so they are detached, not deleted. A link left behind would
    // make an item's destructor call Remove on a dead menu.
    for (TMenuItem* item : items_)
        item->menu_ = nullptr;
}

void TPopupMenu::Add(TMenuItem* item)
{
    // Adding an item to the menu it already stands in moves it to the end instead of listing it
    // twice.
    if (item->menu_)
        item->menu_->Remove(item);
    items_.push_back(item);
    item->menu_ = this;
}

void TPopupMenu::Remove(TMenuItem* item)
{
    const auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end())
        return;
    items_.erase(found);
    item->menu_ = nullptr;
}

std::vector<std::wstring> TPopupMenu::ShownCaptions() const
{
    std::vector<std::wstring> captions;
    for (const TMenuItem* item : items_)
        captions.push_back(Utf8ToWide(item->Caption()));
    if (autoHotkeys_ == maManual)
        return captions;
    // Captions without a marked key get the first letter or digit that no
    // other item uses as its key.
    std::vector<wchar_t> taken;
    // Marked keys are collected from all captions first, so an added key cannot clash with one
    // marked further down.
    for (const std::wstring& caption : captions)
        if (const wchar_t key = MarkedAccessKey(caption))
            taken.push_back(key);
    for (std::wstring& caption : captions) {
        if (MarkedAccessKey(caption) != 0)
            continue;
        // "Open" and "Options" become "&Open" and "O&ptions", since O is taken by then. A caption
        // with no free letter or digit stays as it is.
        for (size_t i = 0; i < caption.size(); ++i) {
            const wchar_t key = static_cast<wchar_t>(std::towupper(caption[i]));
            if (IsAccessKeyCandidate(caption[i]) && std::find(taken.begin(), taken.end(), key) == taken.end()) {
                caption.insert(i, 1, L'&');
                taken.push_back(key);
                break;
            }
        }
    }
    return captions;
}

TMenuItem* TPopupMenu::Track(int x, int y, HWND owner)
{
    TOwnedMenu menu(CreatePopupMenu());
    if (!menu)
        RaiseLastOSError();
    // Command n + 1 stands for item n; the snapshot tells whether the item survived the menu.
    const std::vector<TMenuItem*> shown = items_;
    const std::vector<std::wstring> captions = ShownCaptions();
    for (size_t i = 0; i < shown.size(); ++i) {
        // Numbering starts at 1 because TrackPopupMenu returns 0 when the menu is dismissed.
        if (!AppendMenuW(menu.Get(), MF_STRING, i + 1, captions[i].c_str()))
            RaiseLastOSError();
    }
    const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
    const std::weak_ptr<void> alive = lifetime_;
    const int command = TrackPopupMenu(menu.Get(), flags, x, y, 0, owner, nullptr);
    menu.Reset();
    if (alive.expired())  // destroyed by a message handled while the menu was open
        return nullptr;
    if (command <= 0 || static_cast<size_t>(command) > shown.size())
        return nullptr;
    TMenuItem* chosen = shown[static_cast<size_t>(command) - 1];
    // Compares pointers without following them: an item destroyed meanwhile has removed itself
    // from items_, and its address must not be used.
    return std::find(items_.begin(), items_.end(), chosen) != items_.end() ? chosen : nullptr;
}

void TPopupMenu::Popup(int x, int y)
{
    HWND owner = Window();
    SetForegroundWindow(owner);
    const std::weak_ptr<void> alive = lifetime_;
    // The weak reference is tested after dispatching, because a handled message may have destroyed
    // this object.
    if (!DispatchPendingMessages() || alive.expired())
        return;
    TMenuItem* chosen = Track(x, y, owner);
    if (alive.expired())
        return;
    // Posted before Click, since the handler may destroy the menu and the window it owns. Nothing
    // here uses a member after Click.
    PostMessageW(owner, WM_NULL, 0, 0);
    if (chosen)
        chosen->Click();
}

void RegisterPopupMenuClass(TClassRegistry& registry)
{
    registry.Add<TPopupMenu>("TPopupMenu", "TComponent")
        .Enum("AutoHotkeys", &TPopupMenu::SetAutoHotkeys, {{"maAutomatic", maAutomatic}, {"maManual", maManual}});
}

void RegisterMenuItemClass(TClassRegistry& registry)
{
    registry
        .Add("TMenuItem", "TComponent",
             [](const TCreateContext& context) -> TComponent* {
                 // The container is checked before the item is created, so a misplaced item throws
                 // with nothing to clean up.
                 auto* menu = dynamic_cast<TPopupMenu*>(&context.Container);
                 if (!menu)
                     throw Exception("a menu item stands inside a popup menu");
                 auto* item = new TMenuItem(&context.Owner);
                 menu->Add(item);
                 return item;
             })
        .String("Caption", &TMenuItem::SetCaption)
        .Event("OnClick", &TMenuItem::OnClick);
}
