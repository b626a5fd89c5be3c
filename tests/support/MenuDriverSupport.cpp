#include "MenuDriverSupport.h"

namespace {

struct TFindMenu {
    DWORD ProcessId;
    HWND Found;
};

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM param)
{
    auto* find = reinterpret_cast<TFindMenu*>(param);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == find->ProcessId && IsWindowVisible(window) && wcscmp(className, L"#32768") == 0) {
        find->Found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForMenuWindow(DWORD processId)
{
    for (int i = 0; i < 500; ++i) {
        TFindMenu find = {processId, nullptr};
        EnumWindows(&FindMenuWindow, reinterpret_cast<LPARAM>(&find));
        if (find.Found)
            return find.Found;
        Sleep(10);
    }
    return nullptr;
}

void PressKey(HWND menuWindow, WORD key)
{
    PostMessageW(menuWindow, WM_KEYDOWN, key, 1);
    PostMessageW(menuWindow, WM_KEYUP, key, 0xC0000001);
}

// A click on the menu as the menu's loop receives it. (Posted to the menu
// rather than given as real input: other test programs of the session run at
// the same time and move the cursor or take the foreground.) While a menu is
// open, its loop reads mouse positions as screen coordinates.
void Click(HWND menuWindow, POINT at, bool right)
{
    const LPARAM position = MAKELPARAM(at.x, at.y);
    PostMessageW(menuWindow, WM_MOUSEMOVE, 0, position);
    PostMessageW(menuWindow, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, position);
    PostMessageW(menuWindow, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, position);
}

}  // namespace

TMenuDriver::TMenuDriver(TAction action, int itemIndex)
    : action_(action), itemIndex_(itemIndex), processId_(GetCurrentProcessId()), thread_([this] { Run(); })
{
}

TMenuDriver::~TMenuDriver()
{
    Finish();
}

void TMenuDriver::Finish()
{
    if (thread_.joinable())
        thread_.join();
}

void TMenuDriver::Run()
{
    HWND menuWindow = WaitForMenuWindow(processId_);
    if (!menuWindow)
        return;
    sawMenu_ = true;
    GetWindowRect(menuWindow, &menuRect_);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        captions_.push_back(text);
    }
    switch (action_) {
    case TAction::Dismiss: PressKey(menuWindow, VK_ESCAPE); break;
    case TAction::ChooseByKeyboard:
        for (int i = 0; i <= itemIndex_; ++i)
            PressKey(menuWindow, VK_DOWN);
        PressKey(menuWindow, VK_RETURN);
        break;
    case TAction::ClickLeft:
    case TAction::ClickRight: {
        RECT item = {};
        GetMenuItemRect(nullptr, menu, static_cast<UINT>(itemIndex_), &item);
        Click(menuWindow, {(item.left + item.right) / 2, (item.top + item.bottom) / 2}, action_ == TAction::ClickRight);
        break;
    }
    }
    // A menu that ignored the action is closed all the same, so that a test fails instead of hanging.
    for (int i = 0; i < 200 && IsWindowVisible(menuWindow); ++i)
        Sleep(10);
    if (IsWindowVisible(menuWindow)) {
        actionIgnored_ = true;
        PressKey(menuWindow, VK_ESCAPE);
    }
}
