// The program's entry as Velmora.exe runs it, when start-up fails before the
// message loop: what the user sees, and that the program then ends with 0.
#include "AppTitle.h"
#include "Exception.h"
#include "FormTestSupport.h"
#include "Form_Main.h"
#include "TestFiles.h"
#include "application/Application.h"
#include "components/TrayIcon.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

// Declared here so that the test can call the entry point directly, as an ordinary function in its
// own process.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

namespace {

// How the shell meets the program's request to add its icon.
enum class TShellAnswer { Refuses, ThrowsAPlatformError, ThrowsSomethingElse };
// This and the count are globals because the replacement is a plain function pointer and carries
// no state of its own.
TShellAnswer shellAnswer = TShellAnswer::Refuses;
int addRequests = 0;

BOOL WINAPI FailingShellNotify(DWORD action, PNOTIFYICONDATAA data)
{
    // Requests other than NIM_ADD, such as the removal of an icon, still reach the real shell and
    // are not counted.
    if (action != NIM_ADD)
        return Shell_NotifyIconA(action, data);
    ++addRequests;
    switch (shellAnswer) {
    case TShellAnswer::Refuses: return FALSE;
    case TShellAnswer::ThrowsAPlatformError: throw Exception("The shell went away");
    case TShellAnswer::ThrowsSomethingElse: throw 42;
    }
    return FALSE;
}

class TFailingShell {
public:
    explicit TFailingShell(TShellAnswer answer)
    {
        // Both globals are set before the replacement goes in, so the new function does not meet
        // the last case's answer or count.
        shellAnswer = answer;
        addRequests = 0;
        replaced_.emplace(FailingCalls());
    }

private:
    static TTrayIconCalls FailingCalls()
    {
        TTrayIconCalls calls;
        calls.Shell_NotifyIconA = FailingShellNotify;
        return calls;
    }
    // An optional, so that it can be filled in the constructor's body, after the globals are set.
    std::optional<TReplacedCalls<TTrayIconCalls>> replaced_;
};

TEST(WinMainFailure, AnErrorBeforeTheMessageLoopIsShownOnceAndTheProgramEndsWithZero)
{
    struct TCase {
        const char* what;
        TShellAnswer answer;
        std::string text;  // of the one box
    };
    const TCase cases[] = {
        {"the tray icon cannot be added", TShellAnswer::Refuses, "Cannot create shell notification icon."},
        {"a platform error escapes", TShellAnswer::ThrowsAPlatformError, "The shell went away."},
        {"any other thrown value escapes", TShellAnswer::ThrowsSomethingElse, ""},
    };
    const std::string previousDirectory = CurrentDirectory();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder start;
        // An empty working directory, so that a Velmora.cfg found at the end could only come from
        // this run.
        SetCurrentDirectoryA(start.Path().c_str());
        TErrorCapture errors;
        TFailingShell shell(c.answer);
        // A message waiting for the loop: still there afterwards if no loop ran.
        constexpr UINT kMarker = WM_APP + 77;
        ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), kMarker, 0, 0));

        EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWNORMAL), 0);

        // An ASSERT, because the next lines index the first box.
        ASSERT_EQ(errors.Shown().size(), 1u);
        EXPECT_EQ(errors.Shown()[0].Caption, kApplicationTitle);
        EXPECT_EQ(errors.Shown()[0].Text, c.text);
        EXPECT_EQ(addRequests, 1);
        EXPECT_EQ(Win_Main, nullptr);
        EXPECT_EQ(Application->MainForm(), nullptr);
        MSG message;
        // The range from kMarker to kMarker picks out the marker alone, whatever else start-up
        // left in the queue.
        EXPECT_TRUE(PeekMessageA(&message, nullptr, kMarker, kMarker, PM_REMOVE)) << "a message loop ran";
        EXPECT_FALSE(FileExists(start / "Velmora.cfg"));
        // Windows does not remove a process's current directory, so the test leaves the folder
        // before start is destroyed.
        SetCurrentDirectoryA(previousDirectory.c_str());
    }
}

}  // namespace
