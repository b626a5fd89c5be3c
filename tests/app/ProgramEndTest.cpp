// The program's real run and end: WinMain itself, ended by the tray menu's
// "Close" or by the end of the session. When WinMain has returned, the main
// window and all it owned are gone (the icon out of the notification area,
// the timer's window with its count), COM is uninitialised, the exit code is
// 0, no error was shown, and nothing of the window answers any more.

#include "FormTestSupport.h"
#include "Form_Main.h"
#include "MenuDriverSupport.h"
#include "TestFiles.h"
#include "application/Application.h"
#include "components/Timer.h"
#include "components/TrayIcon.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>

namespace {

struct TShellLog {
    int Deleted = 0;
    NOTIFYICONDATAA Icon{};
};
TShellLog shellLog;

BOOL WINAPI RecordingShellNotify(DWORD action, PNOTIFYICONDATAA data)
{
    if (action == NIM_ADD)
        shellLog.Icon = *data;
    if (action == NIM_DELETE)
        ++shellLog.Deleted;
    return Shell_NotifyIconA(action, data);
}

struct TTimerLog {
    HWND Window = nullptr;
    UINT_PTR Id = 0;
};
TTimerLog timerLog;

UINT_PTR WINAPI RecordingSetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure)
{
    timerLog = {window, id};
    return SetTimer(window, id, milliseconds, procedure);
}

TTrayIconCalls RecordingTrayIconCalls()
{
    TTrayIconCalls calls;
    calls.Shell_NotifyIconA = RecordingShellNotify;
    return calls;
}

TTimerCalls RecordingTimerCalls()
{
    TTimerCalls calls;
    calls.SetTimer = RecordingSetTimer;
    return calls;
}

enum class TRoute { MenuClose, SessionEnd };

// What the running program looked like, seen from inside its message loop.
struct TSeen {
    bool Running = false;
    HWND Window = nullptr;
    bool IconAdded = false;
    bool TimerCounting = false;
} seen;
TRoute route = TRoute::MenuClose;

// Runs once the message loop is going: notes the program's state and takes
// the route out of it.
void CALLBACK QuitFromInside(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    seen.Running = Win_Main != nullptr;
    if (!seen.Running)
        return;
    seen.Window = Win_Main->Handle();
    seen.IconAdded = shellLog.Icon.hWnd != nullptr;
    seen.TimerCounting = Win_Main->Timer_Close->Counting();
    if (route == TRoute::SessionEnd) {
        SendMessageA(seen.Window, WM_ENDSESSION, TRUE, 0);
    } else {
        TMenuDriver driver(TMenuDriver::TAction::ChooseByKeyboard, 1);  // "Close"
        SendMessageA(shellLog.Icon.hWnd, shellLog.Icon.uCallbackMessage, shellLog.Icon.uID, WM_RBUTTONUP);
    }
}

class ProgramEnd : public ::testing::TestWithParam<TRoute> {
protected:
    void SetUp() override
    {
        previousDirectory_ = CurrentDirectory();
        SetCurrentDirectoryA(start_.Path().c_str());
        shellLog = {};
        timerLog = {};
        seen = {};
        route = GetParam();
    }
    void TearDown() override
    {
        StartupPending = true;
        QuitRequested = false;
        SetCurrentDirectoryA(previousDirectory_.c_str());
    }

    TReplacedCalls<TTrayIconCalls> trayIconCalls_{RecordingTrayIconCalls()};
    TReplacedCalls<TTimerCalls> timerCalls_{RecordingTimerCalls()};
    TTempFolder start_;
    TErrorCapture errors_;

private:
    std::string previousDirectory_;
};

TEST_P(ProgramEnd, WinMainReturnsZeroWithTheWindowItsIconTimerAndComGone)
{
    TApplication* const testApplication = Application;
    ASSERT_TRUE(SetTimer(nullptr, 0, 100, QuitFromInside));
    char commandLine[] = "";
    const int exitCode = WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(seen.Running) << "the loop ran with the main window";
    EXPECT_TRUE(seen.IconAdded);
    EXPECT_TRUE(seen.TimerCounting) << "the auto-exit was armed";
    EXPECT_TRUE(QuitRequested);
    EXPECT_TRUE(errors_.Shown().empty());

    // Gone by the time WinMain returned, not at some later static destruction.
    EXPECT_EQ(Win_Main, nullptr);
    EXPECT_EQ(Application, testApplication) << "WinMain's application object is gone";
    EXPECT_FALSE(IsWindow(seen.Window));
    EXPECT_EQ(shellLog.Deleted, 1);
    NOTIFYICONDATAA probe = shellLog.Icon;
    probe.uFlags = 0;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &probe)) << "the shell holds no such icon";
    EXPECT_FALSE(IsWindow(shellLog.Icon.hWnd));
    ASSERT_NE(timerLog.Window, nullptr);
    EXPECT_FALSE(IsWindow(timerLog.Window));
    EXPECT_FALSE(KillTimer(timerLog.Window, timerLog.Id)) << "no count is left running";
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(com, S_OK) << "COM was uninitialised";
    if (SUCCEEDED(com))
        CoUninitialize();

    // A double-click on where the icon was opens nothing: no handler of the
    // destroyed window runs.
    SendMessageA(shellLog.Icon.hWnd, shellLog.Icon.uCallbackMessage, shellLog.Icon.uID, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(IsWindowVisible(seen.Window));
    EXPECT_TRUE(errors_.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, ProgramEnd, ::testing::Values(TRoute::MenuClose, TRoute::SessionEnd),
                         [](const ::testing::TestParamInfo<TRoute>& info) {
                             return info.param == TRoute::MenuClose ? "MenuClose" : "SessionEnd";
                         });

}  // namespace
