// From process start to the tray icon being added: Velmora.exe against the
// smallest tray program (BareTray.exe), started alternately in one run.
//
//   bench_StartupBench VELMORA.EXE BARETRAY.EXE [RUNS]
//
// The icon counts as added when the session's tray window shows (it shows
// while it holds an icon). Each program is then ended through the end of the
// session, and the tray is empty again, and the session quiet, before the
// next start.
#include "BenchTiming.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSettleMs = 500;

bool TrayShown()
{
    HWND tray = FindWindowA(nullptr, "Wine System Tray");
    return tray && IsWindowVisible(tray);
}

template <class Condition>
bool WaitFor(Condition condition, double limitMs)
{
    const double end = NowMs() + limitMs;
    while (!condition()) {
        if (NowMs() > end)
            return false;
        Sleep(0);
    }
    return true;
}

BOOL CALLBACK EndWindowsOf(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId)) {
        DWORD_PTR ignored;
        SendMessageTimeoutA(window, WM_ENDSESSION, 1, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    }
    return TRUE;
}

// Starts the program in an empty folder; returns milliseconds to the icon, or -1.
double TimeToIcon(const std::string& exe, const std::string& folder)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + exe + "\"";
    const double start = NowMs();
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return -1;
    const bool shown = WaitFor(TrayShown, 20000);
    const double took = NowMs() - start;
    EnumWindows(EndWindowsOf, static_cast<LPARAM>(process.dwProcessId));
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    WaitFor([] { return !TrayShown(); }, 5000);
    // Let the session finish with the program that ended (the tray window
    // going away, the end of its process) before the next one starts:
    // otherwise each start is measured partly against the last one's end.
    Sleep(kSettleMs);
    return shown ? took : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VELMORA.EXE BARETRAY.EXE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "velmora-startup-bench";
    CreateDirectoryA(folder.c_str(), nullptr);

    if (TrayShown()) {
        std::fprintf(stderr, "another program already has an icon in the tray\n");
        return 1;
    }
    std::vector<double> velmora, bare;
    TimeToIcon(argv[1], folder);  // warm the file cache
    TimeToIcon(argv[2], folder);
    for (int i = 0; i < runs; ++i) {
        const double v = TimeToIcon(argv[1], folder);
        const double b = TimeToIcon(argv[2], folder);
        if (v < 0 || b < 0) {
            std::fprintf(stderr, "a program did not add its icon\n");
            return 1;
        }
        velmora.push_back(v);
        bare.push_back(b);
    }
    DeleteFileA((folder + "\\Velmora.cfg").c_str());
    RemoveDirectoryA(folder.c_str());
    const double v = Median(velmora), b = Median(bare);
    std::printf("start to tray icon, median of %d runs: Velmora %.1f ms, bare tray program %.1f ms, ratio %.2f\n", runs,
                v, b, v / b);
    return 0;
}
