// A probe for end-to-end tests: it looks at and talks to top-level windows
// of the Wine session from a second process, as the system would.
//
//   winmsg find TITLE               prints "visible iconic x y width height" or exits 1
//   winmsg send TITLE MSG WP LP     sends a message (SendMessageTimeout), prints the result
//   winmsg post TITLE MSG WP LP     posts a message
//   winmsg rect TITLE CONTROL       prints a child control's place on the screen "x y width height"
//   winmsg checked TITLE CONTROL    prints a check box's state: 1 checked, 0 not
//   winmsg children TITLE CLASS     prints the place of each shown child window of that class, one a
//                                   line from left to right (then top to bottom), or exits 1 if none
//   winmsg menu                     prints the place of the popup menu that is shown, or exits 1
//   winmsg text TITLE               prints a message box's text (UTF-8)
//   winmsg focus TITLE              prints the window class of the control with the keyboard focus
//                                   in the window's thread (nothing when none has it)
//   winmsg hold PATH SECONDS [SHARING]
//                                   opens the file for reading and writing, sharing it with
//                                   nobody (none, the default), for reading (read) or for
//                                   reading and writing (readwrite); prints "held", keeps it open
//   winmsg wallpaper                prints the desktop wallpaper setting
//   winmsg workarea                 prints the work area "left top right bottom"
//   winmsg setworkarea L T R B      changes the work area (as a docked task bar would)
//
// TITLE is UTF-8, optionally "CLASS:TITLE" to tell windows of one title
// apart by their window class; CONTROL is a control's text in the same way
// ("BUTTON:OK"); numbers may be decimal or 0x hexadecimal. Places are in
// the screen's own pixels at any resolution, as xdotool takes them.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    return text;
}

unsigned long Number(const char* text)
{
    return std::strtoul(text, nullptr, 0);
}

HWND Find(const std::string& title)
{
    const std::size_t colon = title.find(':');
    if (colon == std::string::npos)
        return FindWindowW(nullptr, Wide(title.c_str()).c_str());
    return FindWindowW(Wide(title.substr(0, colon).c_str()).c_str(), Wide(title.substr(colon + 1).c_str()).c_str());
}

struct TControlSearch {
    std::wstring ClassName;  // empty: any class
    std::wstring Text;
    HWND Found = nullptr;
};

BOOL CALLBACK MatchControl(HWND child, LPARAM data)
{
    auto& search = *reinterpret_cast<TControlSearch*>(data);
    wchar_t name[256] = {};
    GetClassNameW(child, name, 256);
    if (!search.ClassName.empty() && lstrcmpiW(name, search.ClassName.c_str()) != 0)
        return TRUE;
    const int length = GetWindowTextLengthW(child);
    std::wstring text(length + 1, L'\0');
    text.resize(GetWindowTextW(child, text.data(), length + 1));
    if (text != search.Text)
        return TRUE;
    search.Found = child;
    return FALSE;
}

HWND FindControl(HWND window, const std::wstring& control)
{
    TControlSearch search;
    const std::size_t colon = control.find(L':');
    if (colon == std::wstring::npos) {
        search.Text = control;
    } else {
        search.ClassName = control.substr(0, colon);
        search.Text = control.substr(colon + 1);
    }
    EnumChildWindows(window, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

struct TChildSearch {
    std::wstring ClassName;
    std::vector<RECT> Places;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM data)
{
    auto& search = *reinterpret_cast<TChildSearch*>(data);
    wchar_t name[256] = {};
    GetClassNameW(child, name, 256);
    if (IsWindowVisible(child) && lstrcmpiW(name, search.ClassName.c_str()) == 0) {
        RECT place{};
        GetWindowRect(child, &place);
        search.Places.push_back(place);
    }
    return TRUE;
}

BOOL CALLBACK MatchShownMenu(HWND window, LPARAM data)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (!IsWindowVisible(window) || lstrcmpW(name, L"#32768") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

void PrintPlace(const RECT& place)
{
    std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: winmsg find|rect|checked|children|menu|send|post|text|focus|hold|wallpaper|workarea|setworkarea ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    // Without this, a system that scales the windows of programs unaware of
    // the resolution would report places that xdotool does not click.
    SetProcessDPIAware();

    if (command == "wallpaper") {
        char path[MAX_PATH * 4] = {};
        SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof path, path, 0);
        std::printf("%s\n", path);
        return 0;
    }
    if (command == "workarea") {
        RECT area{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        std::printf("%ld %ld %ld %ld\n", area.left, area.top, area.right, area.bottom);
        return 0;
    }
    if (command == "setworkarea" && argc == 6) {
        RECT area{static_cast<LONG>(Number(argv[2])), static_cast<LONG>(Number(argv[3])),
                  static_cast<LONG>(Number(argv[4])), static_cast<LONG>(Number(argv[5]))};
        return SystemParametersInfoA(SPI_SETWORKAREA, 0, &area, SPIF_SENDCHANGE) ? 0 : 1;
    }
    if (command == "hold" && (argc == 4 || argc == 5)) {
        // As another program that opens a file: an editor for itself alone, a
        // viewer or a backup tool letting others read, or write too.
        const std::string sharing = argc == 5 ? argv[4] : "none";
        DWORD share = 0;
        if (sharing == "read")
            share = FILE_SHARE_READ;
        else if (sharing == "readwrite")
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        else if (sharing != "none")
            return Usage();
        HANDLE file = CreateFileW(Wide(argv[2]).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("error %lu\n", GetLastError());
            return 1;
        }
        std::printf("held\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(Number(argv[3]) * 1000));
        CloseHandle(file);
        return 0;
    }
    if (command == "menu") {
        // Only the window's place: under Wine a menu's items can be read only
        // in the process that made it (another process's GetMenuItemRect on
        // the handle that MN_GETHMENU gives fails).
        HWND menu = nullptr;
        EnumWindows(MatchShownMenu, reinterpret_cast<LPARAM>(&menu));
        if (!menu)
            return 1;
        RECT place{};
        GetWindowRect(menu, &place);
        PrintPlace(place);
        return 0;
    }
    if (argc < 3)
        return Usage();
    HWND window = Find(argv[2]);
    if (!window)
        return 1;

    if (command == "find") {
        RECT frame{};
        GetWindowRect(window, &frame);
        std::printf("%d %d %ld %ld %ld %ld\n", IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0, frame.left,
                    frame.top, frame.right - frame.left, frame.bottom - frame.top);
        return 0;
    }
    if (command == "children" && argc == 4) {
        TChildSearch search;
        search.ClassName = Wide(argv[3]);
        EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&search));
        std::sort(search.Places.begin(), search.Places.end(),
                  [](const RECT& a, const RECT& b) { return a.left != b.left ? a.left < b.left : a.top < b.top; });
        for (const RECT& place : search.Places)
            PrintPlace(place);
        return search.Places.empty() ? 1 : 0;
    }
    if ((command == "rect" || command == "checked") && argc == 4) {
        // The C runtime's argv is in the ANSI code page, which loses a Korean
        // caption: the control's text comes from the wide command line.
        int count = 0;
        LPWSTR* wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
        if (!wideArgs || count != 4)
            return Usage();
        HWND control = FindControl(window, wideArgs[3]);
        LocalFree(wideArgs);
        if (!control)
            return 1;
        if (command == "checked") {
            DWORD_PTR state = 0;
            if (!SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 10000, &state))
                return 1;
            std::printf("%d\n", state == BST_CHECKED ? 1 : 0);
            return 0;
        }
        RECT place{};
        GetWindowRect(control, &place);
        PrintPlace(place);
        return 0;
    }
    if (command == "text") {
        // A message box keeps its text in the static control of id 0xFFFF.
        wchar_t text[4096] = {};
        GetDlgItemTextW(window, 0xFFFF, text, 4096);
        char utf8[4096 * 3] = {};
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        std::printf("%s\n", utf8);
        return 0;
    }
    if (command == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        wchar_t name[256] = {};
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
            GetClassNameW(info.hwndFocus, name, 256);
        char utf8[256 * 3] = {};
        WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
        std::printf("%s\n", utf8);
        return 0;
    }
    if ((command == "send" || command == "post") && argc == 6) {
        const UINT message = static_cast<UINT>(Number(argv[3]));
        const WPARAM wParam = Number(argv[4]);
        const LPARAM lParam = static_cast<LPARAM>(Number(argv[5]));
        if (command == "post")
            return PostMessageW(window, message, wParam, lParam) ? 0 : 1;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result))
            return 1;
        std::printf("%lu\n", static_cast<unsigned long>(result));
        return 0;
    }
    return Usage();
}
