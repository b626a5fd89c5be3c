// Two running copies of Velmora, one click on each copy's control at the same
// instant: the clicks are sent from two threads released together (the
// second one up to 1.75 ms later, a little more at each round), so both
// copies' handlers start within about a millisecond of each other.
//
//   click_together WINDOW CONTROL ROUNDS SETTINGS SNAPSHOTS
//       finds the two top-level windows WINDOW ("CLASS:TITLE", UTF-8), clicks
//       CONTROL (a control's caption) in both at once, ROUNDS times; after
//       each round, when both clicks are handled, copies the file SETTINGS
//       to SNAPSHOTS\round-N.cfg. An error box of either copy (a dialog
//       titled with the application title, passed in VELMORA_APP_TITLE) is
//       read, printed and closed. Prints one line per round with a box and a
//       last line "ROUNDS rounds, N boxes"; exits 1 when a box appeared.
//   click_together once WINDOW CONTROL
//       clicks CONTROL in every copy, one after the other.
//   click_together end WINDOW
//       ends every copy as the end of the session would.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    return text;
}

std::string Utf8(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(length + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), length + 1));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

struct TSearch {
    std::wstring ClassName;
    std::wstring Text;
    bool VisibleOnly = false;
    std::vector<HWND> Found;
};

BOOL CALLBACK Collect(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<TSearch*>(data);
    if ((!search.VisibleOnly || IsWindowVisible(window)) && ClassOf(window) == search.ClassName &&
        WindowText(window) == search.Text)
        search.Found.push_back(window);
    return TRUE;
}

// Every top-level window of that class and title ("CLASS:TITLE").
std::vector<HWND> TopLevelWindows(const std::wstring& classAndTitle, bool visibleOnly = false)
{
    TSearch search;
    const std::size_t colon = classAndTitle.find(L':');
    search.ClassName = classAndTitle.substr(0, colon);
    search.Text = colon == std::wstring::npos ? std::wstring() : classAndTitle.substr(colon + 1);
    search.VisibleOnly = visibleOnly;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

struct TControlSearch {
    std::wstring Text;
    HWND Found = nullptr;
};

BOOL CALLBACK MatchControl(HWND child, LPARAM data)
{
    auto& search = *reinterpret_cast<TControlSearch*>(data);
    if (WindowText(child) != search.Text)
        return TRUE;
    search.Found = child;
    return FALSE;
}

HWND FindControl(HWND window, const std::wstring& caption)
{
    TControlSearch search{caption};
    EnumChildWindows(window, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// One click on a control of another process, sent when the start event is
// set and Delay counts of the performance counter later.
struct TClicker {
    HWND Control = nullptr;
    HANDLE Start = nullptr;
    LONGLONG Delay = 0;
    HANDLE Thread = nullptr;

    static DWORD WINAPI Run(void* data)
    {
        auto& clicker = *static_cast<TClicker*>(data);
        WaitForSingleObject(clicker.Start, INFINITE);
        const LONGLONG until = Now() + clicker.Delay;
        while (Now() < until) {
        }
        DWORD_PTR result = 0;
        // Returns when the copy's click handler, its save with it, has run.
        SendMessageTimeoutW(clicker.Control, BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &result);
        return 0;
    }
};

// Reads, prints and closes every error box now shown that is not in seen yet.
void CloseErrorBoxes(const std::wstring& appTitle, int round, std::set<HWND>& seen)
{
    for (HWND box : TopLevelWindows(L"#32770:" + appTitle, true)) {
        if (!seen.insert(box).second)
            continue;  // closing
        wchar_t text[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 4096);
        DWORD process = 0;
        GetWindowThreadProcessId(box, &process);
        std::printf("round %d: copy %lu shows \"%s\"\n", round, process, Utf8(text).c_str());
        std::fflush(stdout);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

bool CopyFileBytes(const std::wstring& from, const std::wstring& to)
{
    // Shared with everyone, as any reader that must not stand in the copies' way.
    HANDLE file = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes(65536, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok)
        return false;
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(out, bytes.data(), read, &written, nullptr);
    CloseHandle(out);
    return wrote && written == read;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: click_together WINDOW CONTROL ROUNDS SETTINGS SNAPSHOTS | once WINDOW CONTROL | end WINDOW\n");
    return 2;
}

int ClickInEach(const std::wstring& window, const std::wstring& caption)
{
    const std::vector<HWND> copies = TopLevelWindows(window);
    for (HWND copy : copies) {
        DWORD_PTR result = 0;
        HWND control = FindControl(copy, caption);
        if (!control || !SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result))
            return 1;
    }
    return copies.empty() ? 1 : 0;
}

int EndAll(const std::wstring& window)
{
    for (HWND copy : TopLevelWindows(window)) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(copy, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &result);
    }
    return 0;
}

}  // namespace

int main()
{
    // The C runtime's argv is in the ANSI code page, which loses a Korean
    // caption: the arguments come from the wide command line.
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return Usage();
    std::vector<std::wstring> arg(args, args + count);
    LocalFree(args);
    if (count == 3 && arg[1] == L"end")
        return EndAll(arg[2]);
    if (count == 4 && arg[1] == L"once")
        return ClickInEach(arg[2], arg[3]);
    if (count != 6)
        return Usage();
    const std::wstring window = arg[1];
    const std::wstring caption = arg[2];
    const int rounds = _wtoi(arg[3].c_str());
    const std::wstring settings = arg[4];
    const std::wstring snapshots = arg[5];
    const char* title = std::getenv("VELMORA_APP_TITLE");
    if (!title)
        return Usage();
    const std::wstring appTitle = Wide(title);

    std::vector<HWND> copies;
    for (int wait = 0; wait < 200 && copies.size() != 2; ++wait) {
        copies = TopLevelWindows(window);
        if (copies.size() != 2)
            Sleep(50);
    }
    if (copies.size() != 2) {
        std::printf("found %zu copies, not 2\n", copies.size());
        return 1;
    }
    TClicker clickers[2];
    for (int i = 0; i < 2; ++i) {
        clickers[i].Control = FindControl(copies[i], caption);
        if (!clickers[i].Control) {
            std::printf("copy %d has no control \"%s\"\n", i, Utf8(caption).c_str());
            return 1;
        }
    }

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int boxes = 0;
    for (int round = 1; round <= rounds; ++round) {
        HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The second click a little later at each round, from 0 to 1.75 ms,
        // so that the second copy's save meets each step of the first one's.
        clickers[1].Delay = (round % 8) * frequency.QuadPart / 4000;
        for (TClicker& clicker : clickers) {
            clicker.Start = start;
            clicker.Thread = CreateThread(nullptr, 0, TClicker::Run, &clicker, 0, nullptr);
        }
        Sleep(20);  // both threads waiting
        SetEvent(start);
        const HANDLE threads[2] = {clickers[0].Thread, clickers[1].Thread};
        // A copy that shows an error box is in the box's loop until it closes.
        std::set<HWND> seen;
        while (WaitForMultipleObjects(2, threads, TRUE, 50) == WAIT_TIMEOUT)
            CloseErrorBoxes(appTitle, round, seen);
        CloseErrorBoxes(appTitle, round, seen);
        boxes += static_cast<int>(seen.size());
        for (TClicker& clicker : clickers)
            CloseHandle(clicker.Thread);
        CloseHandle(start);
        const std::wstring snapshot = snapshots + L"\\round-" + std::to_wstring(round) + L".cfg";
        if (!CopyFileBytes(settings, snapshot))
            std::printf("round %d: the settings file could not be read (%lu)\n", round, GetLastError());
    }
    std::printf("%d rounds, %d boxes\n", rounds, boxes);
    return boxes == 0 ? 0 : 1;
}
