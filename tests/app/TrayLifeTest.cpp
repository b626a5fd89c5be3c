// The main window's life in the tray, driven by real messages: the icon's
// callback, its menu, the close request, the auto-exit timer and the two
// session-end messages, with the window's visibility and place, the icon's
// presence and the quit message checked.
#include "AppTitle.h"
#include "FormTestSupport.h"
#include "Form_Main.h"
#include "MainWindowSupport.h"
#include "MenuDriverSupport.h"
#include "TestFiles.h"
#include "application/Application.h"
#include "components/TrayIcon.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// What the program asks of the shell, recorded and passed on.
struct TShellLog {
    int Added = 0;
    int Deleted = 0;
    // The data of the latest NIM_ADD. Its window, callback message and id are what the tests use
    // to play the shell's part towards the icon.
    NOTIFYICONDATAA Icon{};
};
TShellLog shellLog;

BOOL WINAPI RecordingShellNotify(DWORD action, PNOTIFYICONDATAA data)
{
    // The counts rise before the shell has answered, so they tell requests, not successes. Only an
    // add refreshes the copy: after a delete it still names the removed icon, which lets a test
    // probe for it.
    if (action == NIM_ADD) {
        ++shellLog.Added;
        shellLog.Icon = *data;
    }
    if (action == NIM_DELETE)
        ++shellLog.Deleted;
    return Shell_NotifyIconA(action, data);
}

TTrayIconCalls RecordingTrayIconCalls()
{
    TTrayIconCalls calls;
    calls.Shell_NotifyIconA = RecordingShellNotify;
    return calls;
}

class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeApplicationAsWinMain(); }
};
// GoogleTest takes ownership of the environment. Registering it from a namespace-scope initialiser
// gets it in before the tests run.
const auto* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

// Takes the quit message if one was posted; gives its exit code, or -1.
int TakeQuitMessage()
{
    MSG message;
    // The filter lets only WM_QUIT through, so other waiting messages stay in the queue. The
    // message is removed, so a second call gives -1 unless quit was posted again.
    if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return static_cast<int>(message.wParam);
    return -1;
}

// Handles messages until the quit message arrives (its exit code) or the time is up (-1).
int PumpUntilQuit(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, that is 32 ms.
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps until new input comes, but at most 10 ms, so that the loop neither spins nor
        // misses its deadline when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return -1;
}

class TrayLife : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDirectory_ = CurrentDirectory();
        SetCurrentDirectoryA(start_.Path().c_str());
        // Cleared before the form is created, because creating it adds the icon: each test thus
        // starts with Added at 1 and Icon filled in.
        shellLog = {};
        Application->CreateForm(Win_Main);
        window_ = Win_Main->Handle();
    }

    void TearDown() override
    {
        // A test may have deleted the form already and left the pointer null; the delete then does
        // nothing.
        delete Win_Main;
        Win_Main = nullptr;
        StartupPending = true;
        QuitRequested = false;
        // The queue belongs to the thread, not to the window, so a quit message left here would be
        // found by the next test.
        TakeQuitMessage();
        // Must happen before start_ is destroyed, which follows TearDown: Windows does not remove
        // a folder that is a process's current directory.
        SetCurrentDirectoryA(previousDirectory_.c_str());
    }

    // The icon's callback as the shell sends it for a mouse event.
    void IconMouse(UINT mouseMessage)
    {
        // Sent, not posted: when this returns the handler has finished and its effects can be
        // checked at once. The icon's id travels in wParam and the mouse message in lParam.
        SendMessageA(shellLog.Icon.hWnd, shellLog.Icon.uCallbackMessage, shellLog.Icon.uID, mouseMessage);
    }

    // Opens the icon's menu with the right button and chooses an item by keyboard.
    void ChooseFromMenu(int item)
    {
        // The driver has to exist before the click, since the click does not return until the menu
        // has closed. Items count from 0: 0 is "Open", 1 is "Close".
        TMenuDriver driver(TMenuDriver::TAction::ChooseByKeyboard, item);
        IconMouse(WM_RBUTTONUP);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(driver.SawMenu());
    }

    // True for a minimised window too, and for one covered by others; tests that care about
    // minimising ask IsIconic as well.
    bool Visible() const { return IsWindowVisible(window_) != FALSE; }

    void ExpectPlacedAt(const RECT& workArea)
    {
        RECT frame{};
        GetWindowRect(window_, &frame);
        EXPECT_EQ(frame.right, workArea.right);
        EXPECT_EQ(frame.bottom, workArea.bottom);
    }

    // Declared first and so destroyed last. The calls are replaced before SetUp creates the form
    // and still are when TearDown deletes it.
    TReplacedCalls<TTrayIconCalls> recording_{RecordingTrayIconCalls()};
    TTempFolder start_;
    TErrorCapture errors_;
    HWND window_ = nullptr;

private:
    std::string previousDirectory_;
};

TEST_F(TrayLife, StartsHiddenWithOneIconTitledAfterTheApplication)
{
    EXPECT_FALSE(Visible());
    EXPECT_EQ(shellLog.Added, 1);
    EXPECT_STREQ(shellLog.Icon.szTip, kApplicationTitle);
    EXPECT_TRUE(shellLog.Icon.uFlags & NIF_ICON);
    EXPECT_FALSE(shellLog.Icon.uFlags & NIF_INFO);  // never a balloon
}

TEST_F(TrayLife, TheTrayMenuOpensForTheApplicationsWindow)
{
    // The window that is made the foreground window while the menu is open.
    EXPECT_EQ(Win_Main->Popup_Tray->Window(), Application->Handle());
}

TEST_F(TrayLife, ADoubleClickOfAnyButtonShowsTheHiddenWindowAtTheBottomRight)
{
    const RECT workArea{0, 0, 1024, 738};
    TWorkAreaForTest area(workArea);
    for (UINT click : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK}) {
        SCOPED_TRACE(click);
        // Moves the hidden window off its place. If showing it did not place it again, its right
        // edge would not reach 1024.
        Win_Main->SetLeft(3);
        IconMouse(click);
        EXPECT_TRUE(Visible());
        ExpectPlacedAt(workArea);
        SendMessageA(window_, WM_CLOSE, 0, 0);
        EXPECT_FALSE(Visible());
    }
    EXPECT_EQ(TakeQuitMessage(), -1);
}

TEST_F(TrayLife, ASingleClickDoesNothing)
{
    // The right button's release is left out on purpose: that one opens the menu, as
    // ChooseFromMenu relies on.
    IconMouse(WM_LBUTTONUP);
    IconMouse(WM_MBUTTONUP);
    EXPECT_FALSE(Visible());
}

TEST_F(TrayLife, OpenOnAShownWindowOnlyBringsItToTheFront)
{
    IconMouse(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(Visible());
    SetWindowPos(window_, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // moved by the user
    // Another window is in front: the user works in it.
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    for (bool byMenu : {true, false}) {
        SCOPED_TRACE(byMenu ? "Open" : "a double-click");
        // Needed in each round, because the round before ended with the main window in front.
        SetForegroundWindow(other);
        ASSERT_EQ(GetForegroundWindow(), other);
        if (byMenu)
            ChooseFromMenu(0);  // "Open"
        else
            IconMouse(WM_LBUTTONDBLCLK);
        EXPECT_EQ(GetForegroundWindow(), window_);
        RECT frame{};
        GetWindowRect(window_, &frame);
        // Still where the user put it: the move to the corner belongs to showing a hidden window,
        // not to opening one already shown.
        EXPECT_EQ(frame.left, 40);
        EXPECT_EQ(frame.top, 50);
    }
    DestroyWindow(other);
}

TEST_F(TrayLife, OpenRestoresAMinimisedWindow)
{
    IconMouse(WM_LBUTTONDBLCLK);
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window_));
    ChooseFromMenu(0);
    // This is the check that counts here, since a minimised window passes Visible() as well.
    EXPECT_FALSE(IsIconic(window_));
    EXPECT_TRUE(Visible());
}

TEST_F(TrayLife, AWindowClosedWhileMinimisedOpensAgainAtTheBottomRightInItsNormalSize)
{
    const RECT workArea{0, 0, 1024, 738};
    TWorkAreaForTest area(workArea);
    struct TCase {
        const char* how;
        bool movedAway;  // dragged elsewhere before it was minimised
        bool byMenu;     // opened again with "Open", else with a double-click
    };
    const TCase cases[] = {
        {"in place, opened by a double-click", false, false},
        {"dragged away, opened by a double-click", true, false},
        {"dragged away, opened with Open", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.how);
        IconMouse(WM_LBUTTONDBLCLK);
        ASSERT_TRUE(Visible());
        // Measured before minimising; afterwards GetWindowRect would no longer give the normal
        // size.
        RECT normal{};
        GetWindowRect(window_, &normal);
        if (c.movedAway)
            SetWindowPos(window_, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SendMessageA(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);  // the caption's button
        ASSERT_TRUE(IsIconic(window_));
        SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);  // the task bar's or the system menu's Close
        ASSERT_FALSE(Visible());

        if (c.byMenu)
            ChooseFromMenu(0);
        else
            IconMouse(WM_LBUTTONDBLCLK);
        EXPECT_TRUE(Visible());
        // Hiding does not by itself end the minimised state, so opening has to both show and
        // restore the window.
        EXPECT_FALSE(IsIconic(window_));
        RECT frame{};
        GetWindowRect(window_, &frame);
        EXPECT_EQ(frame.right - frame.left, normal.right - normal.left);
        EXPECT_EQ(frame.bottom - frame.top, normal.bottom - normal.top);
        ExpectPlacedAt(workArea);
        // The form's own position must agree with the system's, not keep a value from the drag or
        // from the minimised state.
        EXPECT_EQ(Win_Main->Left(), frame.left);
        EXPECT_EQ(Win_Main->Top(), frame.top);
        // Hides the window again, so that the next round also opens it from hidden.
        SendMessageA(window_, WM_CLOSE, 0, 0);
    }
}

TEST_F(TrayLife, EveryCloseRequestHidesWhileNoQuitWasAsked)
{
    IconMouse(WM_LBUTTONDBLCLK);
    SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);  // the caption's button, Alt+F4, the system menu
    EXPECT_FALSE(Visible());
    IconMouse(WM_LBUTTONDBLCLK);
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(Visible());
    SendMessageA(window_, WM_CLOSE, 0, 0);  // hidden: stays hidden
    EXPECT_FALSE(Visible());
    EXPECT_EQ(TakeQuitMessage(), -1);
    EXPECT_FALSE(QuitRequested);
    EXPECT_EQ(shellLog.Deleted, 0);
}

TEST_F(TrayLife, CloseFromTheMenuQuitsWhetherShownOrHidden)
{
    // Hidden comes first: "Close" does not hide the window, so after the shown round it could not
    // serve as the hidden case.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        QuitRequested = false;
        if (shown)
            IconMouse(WM_LBUTTONDBLCLK);
        ChooseFromMenu(1);  // "Close"
        EXPECT_TRUE(QuitRequested);
        EXPECT_EQ(TakeQuitMessage(), 0);
        EXPECT_EQ(Visible(), shown);  // not hidden first
    }
}

TEST_F(TrayLife, OnceQuitIsAskedEveryCloseIsAccepted)
{
    QuitRequested = true;
    SendMessageA(window_, WM_CLOSE, 0, 0);
    // Taking the message between the two closes shows that the second one posts a quit message of
    // its own.
    EXPECT_EQ(TakeQuitMessage(), 0);
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(TakeQuitMessage(), 0);
}

TEST_F(TrayLife, TheAutoExitTickQuitsOnlyWhileTheTimerIsEnabled)
{
    Win_Main->Timer_Close->SetEnabled(false);
    // The handler is called directly, because a disabled timer would not deliver this late tick
    // itself.
    Win_Main->Timer_CloseTimer(Win_Main->Timer_Close);  // a tick that arrives after disabling
    EXPECT_FALSE(QuitRequested);
    EXPECT_EQ(TakeQuitMessage(), -1);

    Win_Main->Timer_Close->SetInterval(50);  // the real timer, made quick
    Win_Main->Timer_Close->SetEnabled(true);
    // The tick comes as a message, so the queue must be pumped. The 5000 ms are only a limit; with
    // a 50 ms interval the loop normally ends far sooner.
    EXPECT_EQ(PumpUntilQuit(5000), 0);
    EXPECT_TRUE(QuitRequested);
}

TEST_F(TrayLife, TheSessionEndQueryIsAnsweredYesWithoutTheCloseQuery)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (shown)
            IconMouse(WM_LBUTTONDBLCLK);
        EXPECT_EQ(SendMessageA(window_, WM_QUERYENDSESSION, 0, 0), 1);
        // With QuitRequested false, a close request would hide the window. The shown round would
        // therefore reveal a query that went through the close handling.
        EXPECT_EQ(Visible(), shown);
        EXPECT_FALSE(QuitRequested);
    }
    EXPECT_EQ(TakeQuitMessage(), -1);
}

TEST_F(TrayLife, TheSessionsEndQuitsAndACancelledEndChangesNothing)
{
    // A wParam of 0 means that the session is not ending after all, for instance because another
    // program refused.
    EXPECT_EQ(SendMessageA(window_, WM_ENDSESSION, 0, 0), 0);
    EXPECT_FALSE(QuitRequested);
    EXPECT_EQ(TakeQuitMessage(), -1);

    EXPECT_EQ(SendMessageA(window_, WM_ENDSESSION, 1, 0), 0);
    EXPECT_TRUE(QuitRequested);
    EXPECT_EQ(TakeQuitMessage(), 0);
}

TEST_F(TrayLife, TheIconGoesWhenTheSessionEndsAndWhenTheWindowIsDestroyed)
{
    // Each way on its own, the icon still in the shell before it.
    for (bool sessionEnds : {true, false}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "the window is destroyed");
        // The first round deleted the form, so the second makes a new one, with the log cleared
        // first so that Deleted counts from 0 again.
        if (!Win_Main) {
            shellLog = {};
            Application->CreateForm(Win_Main);
        }
        NOTIFYICONDATAA probe = shellLog.Icon;
        // With no flags set, NIM_MODIFY changes nothing, and its result just tells whether the
        // shell knows the icon.
        probe.uFlags = 0;
        ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &probe)) << "the shell holds the icon";
        if (sessionEnds) {
            SendMessageA(shellLog.Icon.hWnd, WM_ENDSESSION, 1, 0);
        } else {
            delete Win_Main;
            Win_Main = nullptr;
        }
        // Checked before the form is deleted below, so in the session-end round the one removal
        // comes from the message alone.
        EXPECT_EQ(shellLog.Deleted, 1);
        EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &probe)) << "the shell holds no such icon";
        delete Win_Main;
        Win_Main = nullptr;
        StartupPending = true;
        QuitRequested = false;
        TakeQuitMessage();
    }
}

TEST_F(TrayLife, TheIconIsAddedAgainWhenTheTaskbarIsCreatedAnew)
{
    // RegisterWindowMessage gives the same number for the same text throughout the session, so
    // this equals the message the shell broadcasts when it creates the taskbar. The first of the
    // two adds came from SetUp.
    SendMessageA(shellLog.Icon.hWnd, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_EQ(shellLog.Added, 2);
}

BOOL CALLBACK FindOwnMenu(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    // "#32768" is the system's window class for menus. The process check keeps another program's
    // open menu from being taken for this one.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::string(className) == "#32768") {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

TEST_F(TrayLife, TheSessionsEndWhileTheMenuIsOpenClosesTheMenuAndQuits)
{
    // The user has the icon's menu open when the session ends (the auto-exit
    // tick is handled the same way).
    std::atomic<LRESULT> answer{-1};
    // A second thread is needed because the main one is held inside the menu's own message loop,
    // which also handles the message sent from here.
    std::thread system([&] {
        const DWORD start = GetTickCount();
        bool open = false;
        while (!open && GetTickCount() - start < 5000) {
            EnumWindows(FindOwnMenu, reinterpret_cast<LPARAM>(&open));
            Sleep(10);
        }
        DWORD_PTR result = 0;
        // The answer stays -1 if no menu appeared within 5 seconds or the send failed or timed
        // out, and the check for 0 then fails.
        if (open && SendMessageTimeoutA(window_, WM_ENDSESSION, 1, 0, SMTO_NORMAL, 5000, &result))
            answer = static_cast<LRESULT>(result);
    });
    IconMouse(WM_RBUTTONUP);  // returns once the menu has closed
    // The thread uses this function's locals by reference, so it must have ended before they are
    // read or go out of scope.
    system.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(QuitRequested);
    // Either sign of the quit will do. The queue is looked at only when Terminated() is false;
    // TearDown removes a message left there.
    EXPECT_TRUE(Application->Terminated() || TakeQuitMessage() == 0);
}

}  // namespace
