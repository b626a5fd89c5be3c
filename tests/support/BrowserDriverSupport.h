#pragma once
// The shell's real folder browser under Wine, driven from a second thread as
// a user would: it waits for this process's "Browse for Folder" dialog, notes
// what it shows, steers the selection and presses OK or Cancel.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <string>
#include <thread>

// Control ids of the shell's browse dialog template.
inline constexpr int kTitleStaticId = 0x3742;

inline std::string WindowText(HWND wnd)
{
    char text[512] = "";
    GetWindowTextA(wnd, text, sizeof text);
    return text;
}

inline BOOL CALLBACK MatchBrowser(HWND wnd, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(wnd, &process);
    char className[64] = "";
    GetClassNameA(wnd, className, sizeof className);
    if (process == GetCurrentProcessId() && std::string(className) == "#32770" && IsWindowVisible(wnd) &&
        WindowText(wnd) == "Browse for Folder") {
        *reinterpret_cast<HWND*>(found) = wnd;
        return FALSE;
    }
    return TRUE;
}

// The browse dialog of this process, once it is shown.
inline HWND FindBrowser()
{
    HWND found = nullptr;
    EnumWindows(MatchBrowser, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline std::string SelectedItemText(HWND browser)
{
    HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    if (!tree)
        return "";
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item)
        return "";
    char text[MAX_PATH] = "";
    TVITEMA tvItem{};
    tvItem.mask = TVIF_TEXT;
    tvItem.hItem = item;
    tvItem.pszText = text;
    tvItem.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tvItem));
    return text;
}

template <class Condition>
inline bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What the driver is to do with the browser, and what it saw there.
struct TBrowserPlan {
    std::string OpensOn;    // the name the tree is to show selected when it opens ("" to skip the check)
    std::string SteerTo;    // a path to select before closing ("" to leave the selection)
    std::string SteerName;  // that folder's name in the tree
    bool Confirm = true;    // OK, or Cancel
};

struct TBrowserSeen {
    bool Found = false;
    bool OpenedOnFolder = false;
    bool Steered = false;
    HWND Owner = nullptr;
    bool TitleShown = false;
    std::string TitleText;
};

// Drives one browse on a second thread; the caller runs Execute meanwhile.
class TBrowserDriver {
public:
    explicit TBrowserDriver(const TBrowserPlan& plan) : thread_([this, plan] { Drive(plan); }) {}
    ~TBrowserDriver()
    {
        if (thread_.joinable())
            thread_.join();
    }
    const TBrowserSeen& Seen()
    {
        thread_.join();
        return seen_;
    }

private:
    void Drive(const TBrowserPlan& plan)
    {
        HWND browser = nullptr;
        seen_.Found = WaitFor([&] { return (browser = FindBrowser()) != nullptr; });
        if (!seen_.Found)
            return;
        seen_.Owner = GetWindow(browser, GW_OWNER);
        HWND title = GetDlgItem(browser, kTitleStaticId);
        seen_.TitleShown = title && IsWindowVisible(title);
        seen_.TitleText = title ? WindowText(title) : "";
        if (!plan.OpensOn.empty())
            seen_.OpenedOnFolder =
                WaitFor([&] { return SelectedItemText(browser) == plan.OpensOn; }, std::chrono::milliseconds(3000));
        if (!plan.SteerTo.empty()) {
            // The shell under Wine sometimes ignores a selection: send it until the tree shows it.
            seen_.Steered = WaitFor([&] {
                SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(plan.SteerTo.c_str()));
                return WaitFor([&] { return SelectedItemText(browser) == plan.SteerName; },
                               std::chrono::milliseconds(200));
            });
        }
        SendMessageA(GetDlgItem(browser, plan.Confirm ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    }

    TBrowserSeen seen_;
    std::thread thread_;
};
