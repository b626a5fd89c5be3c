#pragma once
// The shell's real folder browser under Wine, driven from a second thread as
// a user would: it waits for this process's "Browse for Folder" dialog, notes
// what it shows, opens the tree down to a folder and selects it, and presses
// OK or Cancel.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

inline std::wstring TreeItemLabel(HWND tree, HTREEITEM item)
{
    wchar_t text[MAX_PATH] = L"";
    TVITEMW tvItem{};
    tvItem.mask = TVIF_TEXT;
    tvItem.hItem = item;
    tvItem.pszText = text;
    tvItem.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tvItem));
    return text;
}

// The labels of the tree's items from the Desktop down to a folder: the
// shell's display name of each folder on the way, which is what the tree
// shows for it.
inline std::vector<std::wstring> TreeLabelsOf(const std::string& path)
{
    std::vector<std::wstring> labels;
    wchar_t widePath[MAX_PATH] = L"";
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH))
        return labels;
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(SHParseDisplayName(widePath, nullptr, &list, 0, nullptr)))
        return labels;
    auto next = [](ITEMIDLIST* item) {
        return reinterpret_cast<ITEMIDLIST*>(reinterpret_cast<BYTE*>(item) + item->mkid.cb);
    };
    int depth = 0;
    for (ITEMIDLIST* item = list; item->mkid.cb; item = next(item))
        ++depth;
    for (int d = 1; d <= depth; ++d) {
        PIDLIST_ABSOLUTE prefix = ILClone(list);
        ITEMIDLIST* cut = prefix;
        for (int i = 0; i < d; ++i)
            cut = next(cut);
        cut->mkid.cb = 0;
        PWSTR name = nullptr;
        const bool named = SUCCEEDED(SHGetNameFromIDList(prefix, SIGDN_NORMALDISPLAY, &name));
        ILFree(prefix);
        if (!named) {
            labels.clear();
            break;
        }
        labels.emplace_back(name);
        CoTaskMemFree(name);
    }
    ILFree(list);
    return labels;
}

// Opens the browser's tree from the Desktop down to the folder, item by item
// as a person clicks their way there, and selects it. (The shell's own
// BFFM_SETSELECTION matches a path against the tree by item identifiers,
// which hold each folder's times: under Wine a folder on the way that
// changed after the tree read it, such as the shared temporary folder, makes
// it miss for good.)
inline bool SelectInTree(HWND browser, const std::string& path)
{
    HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    const std::vector<std::wstring> labels = TreeLabelsOf(path);
    if (!tree || labels.empty())
        return false;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));  // the Desktop
    for (const std::wstring& label : labels) {
        if (!item)
            return false;
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        auto child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        while (child && TreeItemLabel(tree, child) != label)
            child = reinterpret_cast<HTREEITEM>(
                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
        item = child;
    }
    return item && SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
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
    std::string SteerTo;    // a path to select in the tree before closing ("" to leave the selection)
    std::string SteerName;  // that folder's label in the tree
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
    // whileOpen, when given, runs once the browser shows, before the steering.
    explicit TBrowserDriver(const TBrowserPlan& plan, std::function<void()> whileOpen = {})
        : thread_([this, plan, whileOpen] {
              // The shell's item names are asked for on this thread.
              const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
              Drive(plan, whileOpen);
              if (com)
                  CoUninitialize();
          })
    {
    }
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
    void Drive(const TBrowserPlan& plan, const std::function<void()>& whileOpen)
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
        if (whileOpen)
            whileOpen();
        if (!plan.SteerTo.empty())
            seen_.Steered = SelectInTree(browser, plan.SteerTo) && SelectedItemText(browser) == plan.SteerName;
        SendMessageA(GetDlgItem(browser, plan.Confirm ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    }

    TBrowserSeen seen_;
    std::thread thread_;
};
