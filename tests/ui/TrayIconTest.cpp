/*
 * Tests a tray icon against the running shell, alone and as part of a loaded form. The fixture
 * swaps the icon's shell call for a recorder that forwards each call, or fails it on demand, and
 * keeps a copy in a list that the tests read back. From the first recorded add the tests learn the
 * icon's window, callback message and ID, and send that window the messages the shell would send.
 * A separate probe goes to the shell directly, so asking whether the icon exists leaves no trace
 * in the list. The list and the failure switch are globals and are reset before each test.
 */
#include "components/TrayIcon.h"

#include "Exception.h"
#include "FormTestSupport.h"
#include "MenuDriverSupport.h"
#include "PumpSupport.h"
#include "application/Application.h"
#include "base/ErrorDisplay.h"
#include "components/Menus.h"
#include "components/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every call to the shell, forwarded to it (or failed), with the shell's answer.
struct TShellCall {
    DWORD Action;
    NOTIFYICONDATAA Data;
    bool Succeeded;
};
// Global because the recorder is a plain function and gets no object to write to.
std::vector<TShellCall> shellCalls;
bool failShell = false;

BOOL WINAPI RecordingShellNotify(DWORD action, PNOTIFYICONDATAA data)
{
    // With failShell set the shell is not called at all, so a refused icon really is absent from
    // the tray.
    const BOOL result = failShell ? FALSE : Shell_NotifyIconA(action, data);
    // The structure is copied, so the record outlives the caller's own data. The handles in it are
    // only values and may refer to a window that is gone by the time a test reads them.
    shellCalls.push_back({action, *data, result != FALSE});
    return result;
}

// Asks the shell itself whether it holds the icon: only an existing icon can be modified.
bool ShellHoldsIcon(const NOTIFYICONDATAA& added)
{
    // Window and ID together name the icon. The probe sets only the tip, to the text the icon was
    // added with, so a successful probe leaves picture and callback alone but puts that first tip
    // back.
    NOTIFYICONDATAA probe = {};
    probe.cbSize = sizeof(probe);
    probe.hWnd = added.hWnd;
    probe.uID = added.uID;
    probe.uFlags = NIF_TIP;
    std::strcpy(probe.szTip, added.szTip);
    return Shell_NotifyIconA(NIM_MODIFY, &probe) != FALSE;
}

// The windows that this thread activates while it lives. (What the thread
// asked for: the session's foreground may go at once to another test program
// running at the same time.)
class TActivationWatch {
public:
    // The hook procedure lies in this process and watches only this thread, so no module handle is
    // needed.
    TActivationWatch() { hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId()); }
    ~TActivationWatch() { UnhookWindowsHookEx(hook_); }
    TActivationWatch(const TActivationWatch&) = delete;
    TActivationWatch& operator=(const TActivationWatch&) = delete;
    static const std::vector<HWND>& Activated() { return activated_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        // The hook is called before the activation happens, with the window about to be activated
        // in wParam. Passing the call on lets the activation go ahead.
        if (code == HCBT_ACTIVATE)
            activated_.push_back(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_;
    // Static because the system calls Hook without any object.
    static inline std::vector<HWND> activated_;
};

TTrayIconCalls RecordingTrayIconCalls()
{
    TTrayIconCalls calls;
    calls.Shell_NotifyIconA = RecordingShellNotify;
    return calls;
}

// Counts successful calls only: an add that the shell refused is in shellCalls but adds 0 here.
int CountCalls(DWORD action)
{
    int count = 0;
    for (const TShellCall& call : shellCalls)
        count += call.Action == action && call.Succeeded;
    return count;
}

class TrayIconTest : public ::testing::Test {
protected:
    // The members are built before this runs, and the icon gets its hint while still hidden. The
    // first test relies on that making no shell call.
    void SetUp() override
    {
        shellCalls.clear();
        failShell = false;
        icon_->SetHint("Velmora Ver 1.0");
    }
    void TearDown() override
    {
        // Deleting null does nothing, so a test that destroys the icon itself must set icon_ to
        // null. The icon goes before the check, so that errors shown during its destruction count
        // too.
        delete icon_;
        EXPECT_TRUE(errors_.Shown().empty());
    }

    // The first successful NIM_ADD.
    const NOTIFYICONDATAA& Added() const
    {
        for (const TShellCall& call : shellCalls)
            if (call.Action == NIM_ADD && call.Succeeded)
                return call.Data;
        throw Exception("the icon was never added");
    }
    // Passes the icon's ID in wParam and the mouse message in lParam, as the shell does. The
    // message is sent, not posted, so the icon's handling is over when this returns and the test
    // can check at once.
    void Notify(UINT mouseMessage) { SendMessageW(Added().hWnd, Added().uCallbackMessage, Added().uID, mouseMessage); }

    // Both outlive every component of the test.
    TReplacedCalls<TTrayIconCalls> recording_{RecordingTrayIconCalls()};
    TErrorCapture errors_;
    TComponent owner_{nullptr};
    TTrayIcon* icon_ = new TTrayIcon(&owner_);
};

TEST_F(TrayIconTest, VisibleAddsTheIconWithItsHintAsTooltipAndNoBalloon)
{
    EXPECT_TRUE(shellCalls.empty());
    HICON picture = LoadIconW(nullptr, MAKEINTRESOURCEW(32516));  // IDI_INFORMATION
    icon_->SetIcon(picture);
    icon_->SetVisible(true);
    ASSERT_EQ(CountCalls(NIM_ADD), 1);
    const NOTIFYICONDATAA& added = Added();
    EXPECT_STREQ(added.szTip, "Velmora Ver 1.0");
    EXPECT_EQ(added.hIcon, picture);
    // An exact comparison, so a balloon flag or any other extra flag at the add would fail here.
    EXPECT_EQ(added.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_TRUE(IsWindow(added.hWnd));
    EXPECT_TRUE(ShellHoldsIcon(added));

    icon_->SetVisible(true);  // no change
    EXPECT_EQ(shellCalls.size(), 1u);

    // A new picture is handed to the shell in place.
    icon_->SetIcon(nullptr);
    ASSERT_EQ(shellCalls.back().Action, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_NE(shellCalls.back().Data.hIcon, nullptr);  // the system's application icon

    // So is a new tip.
    icon_->SetHint("Velmora");
    ASSERT_EQ(shellCalls.back().Action, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_STREQ(shellCalls.back().Data.szTip, "Velmora");

    // The list now holds the add and the changes of picture and tip, and none of them may carry
    // the balloon flag.
    for (const TShellCall& call : shellCalls)
        EXPECT_EQ(call.Data.uFlags & NIF_INFO, 0u);

    icon_->SetVisible(false);
    EXPECT_EQ(CountCalls(NIM_DELETE), 1);
    EXPECT_FALSE(ShellHoldsIcon(added));
}

TEST_F(TrayIconTest, AnIconTheShellRefusesIsAnError)
{
    failShell = true;
    try {
        icon_->SetVisible(true);
        FAIL() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Cannot create shell notification icon");
    }
    // The refusal does not turn the property back: the icon still counts as visible although the
    // shell has none.
    EXPECT_TRUE(icon_->Visible());
    // From here calls reach the shell again, so a removal during destruction would not be failed
    // by the recorder.
    failShell = false;
    delete icon_;
    icon_ = nullptr;
    EXPECT_EQ(CountCalls(NIM_DELETE), 0);  // nothing to remove
}

TEST_F(TrayIconTest, TheIconResourceIsLoadedAtTheShellsSize)
{
    icon_->SetIconResource("MAINICON");
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon_->Icon(), &info));
    BITMAP mask = {};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    // GetIconInfo makes new bitmaps for the caller, who must delete them. The mask's width is the
    // icon's width, while its height would be doubled for a black-and-white icon.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_EQ(mask.bmWidth, GetSystemMetrics(SM_CXSMICON));

    EXPECT_THROW(icon_->SetIconResource("NO_SUCH_ICON"), Exception);
    // A failed load must still leave the icon with a picture. Which one it is stays unchecked.
    EXPECT_NE(icon_->Icon(), nullptr);
}

TEST_F(TrayIconTest, DoubleClicksOfEveryButtonRunOnDblClickAndSingleClicksNothing)
{
    int doubleClicks = 0;
    icon_->OnDblClick = [&](TComponent* sender) {
        EXPECT_EQ(sender, icon_);
        ++doubleClicks;
    };
    icon_->SetVisible(true);

    // The release of the right button is left out here, since that is the message that opens the
    // menu.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEMOVE})
        Notify(message);
    EXPECT_EQ(doubleClicks, 0);
    for (UINT message : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK})
        Notify(message);
    EXPECT_EQ(doubleClicks, 3);
}

TEST_F(TrayIconTest, ReleasingTheRightButtonOpensTheMenuAtTheCursorAndRunsTheChoice)
{
    TPopupMenu* menu = new TPopupMenu(&owner_);
    menu->SetAutoHotkeys(maManual);
    // The window set here is the one expected below to be activated when the menu opens.
    menu->SetWindow(Application->Handle());
    std::vector<std::string> clicks;
    for (const char* caption : {"Open", "Close"}) {
        auto* item = new TMenuItem(&owner_);
        item->SetCaption(caption);
        // The caption is captured by value because the loop variable changes, and the literal it
        // points to stays valid. The list is captured by reference, so both items add to the same
        // one.
        item->OnClick = [&clicks, caption](TComponent*) { clicks.push_back(caption); };
        menu->Add(item);
    }
    icon_->SetPopupMenu(menu);
    icon_->SetVisible(true);

    // The menu's top left corner is compared with this same point below.
    SetCursorPos(50, 580);  // clear of other test programs' windows
    {
        TActivationWatch watch;
        // The driver must exist before the notification: the menu opens and closes while the
        // message is being sent, so nothing after the send could operate it. Item 1 counts from 0
        // and is "Close".
        TMenuDriver driver(TMenuDriver::TAction::ChooseByKeyboard, 1);
        Notify(WM_RBUTTONUP);
        // The application's window was made the foreground window for the menu, once.
        ASSERT_FALSE(TActivationWatch::Activated().empty());
        EXPECT_EQ(TActivationWatch::Activated().front(), Application->Handle());
        EXPECT_EQ(std::count(TActivationWatch::Activated().begin(), TActivationWatch::Activated().end(),
                             Application->Handle()),
                  1);
        ASSERT_TRUE(driver.SawMenu());
        EXPECT_EQ(driver.Captions(), (std::vector<std::wstring>{L"Open", L"Close"}));
        EXPECT_EQ(driver.MenuRect().left, 50);
        EXPECT_EQ(driver.MenuRect().top, 580);
    }
    EXPECT_EQ(clicks, std::vector<std::string>{"Close"});
    {
        // Item 0, "Open", is chosen with the right button this time, which must work like any
        // other choice.
        TMenuDriver driver(TMenuDriver::TAction::ClickRight, 0);
        Notify(WM_RBUTTONUP);
        EXPECT_FALSE(driver.ActionIgnored());
    }
    {
        TMenuDriver driver(TMenuDriver::TAction::Dismiss);
        Notify(WM_RBUTTONUP);
    }
    // One list checks both menus above: the right click added "Open" and the dismissed menu added
    // nothing.
    EXPECT_EQ(clicks, (std::vector<std::string>{"Close", "Open"}));

    // Once the menu is gone, the right button opens nothing.
    delete menu;
    EXPECT_EQ(icon_->PopupMenu(), nullptr);
    // No driver is waiting here, so a menu that did open would have nothing to close it.
    Notify(WM_RBUTTONUP);
}

TEST_F(TrayIconTest, TheIconIsAddedAgainWhenTheTaskbarIsCreatedAnew)
{
    icon_->SetVisible(true);
    // A copy, which stays valid while later calls make the list grow.
    const NOTIFYICONDATAA added = Added();
    // The shell restarts: it has lost the icon and tells every top-level window.
    NOTIFYICONDATAA gone = added;
    // Goes past the recorder, so the component does not learn of the loss and no removal is
    // counted.
    Shell_NotifyIconA(NIM_DELETE, &gone);
    ASSERT_FALSE(ShellHoldsIcon(added));
    // A posted message is handled only once this thread pumps its queue, hence the wait for the
    // second add.
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_TRUE(PumpMessagesUntil([] { return CountCalls(NIM_ADD) == 2; }, 5000));
    // The probe uses the first add's window and ID, so its success shows that the icon came back
    // under the same identity.
    EXPECT_TRUE(ShellHoldsIcon(added));
    EXPECT_STREQ(shellCalls.back().Data.szTip, "Velmora Ver 1.0");

    // An icon that is not visible stays away.
    icon_->SetVisible(false);
    // Sent straight to the icon's window, so it has been handled when the count is read and no
    // pumping is needed.
    SendMessageW(added.hWnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(CountCalls(NIM_ADD), 2);
    EXPECT_FALSE(ShellHoldsIcon(added));
}

TEST_F(TrayIconTest, TheIconIsRemovedAtDestructionAndAtTheEndOfTheSession)
{
    icon_->SetVisible(true);
    NOTIFYICONDATAA added = Added();
    delete icon_;
    icon_ = nullptr;
    EXPECT_EQ(CountCalls(NIM_DELETE), 1);
    EXPECT_FALSE(ShellHoldsIcon(added));

    icon_ = new TTrayIcon(&owner_);
    icon_->SetVisible(true);
    // Added() would still return the first icon's data, whose window belonged to the destroyed
    // component. The latest call is the second icon's add.
    added = shellCalls.back().Data;
    ASSERT_TRUE(ShellHoldsIcon(added));
    SendMessageW(added.hWnd, WM_ENDSESSION, FALSE, 0);  // the session goes on
    EXPECT_TRUE(ShellHoldsIcon(added));
    SendMessageW(added.hWnd, WM_ENDSESSION, TRUE, 0);
    EXPECT_FALSE(ShellHoldsIcon(added));
    // One removal came from the first icon's destruction, the other from the end of the session.
    EXPECT_EQ(CountCalls(NIM_DELETE), 2);
    delete icon_;  // nothing more to remove
    icon_ = nullptr;
    EXPECT_EQ(CountCalls(NIM_DELETE), 2);
}

// The icon names its menu, and asks to be visible, before the menu's own object appears, so
// loading has to cope with a reference to a later component.
const char* const kTrayForm = R"(object Form1: TForm1
  object TrayIcon: TTrayIcon
    Icon = 'MAINICON'
    PopupMenu = Popup_Tray
    Visible = True
  end
  object Popup_Tray: TPopupMenu
    AutoHotkeys = maManual
    object Popup_Open: TMenuItem
      Caption = 'Open'
    end
    object Popup_Close: TMenuItem
      Caption = 'Close'
    end
  end
  object Timer_Close: TTimer
    Enabled = False
    Interval = 30000
  end
end
)";

TEST_F(TrayIconTest, TheTraysComponentsComeFromTheFormDescription)
{
    std::unique_ptr<TForm> form = CreateFormFromText(kTrayForm);
    auto& tray = ComponentOf<TTrayIcon>(*form, "TrayIcon");
    auto& menu = ComponentOf<TPopupMenu>(*form, "Popup_Tray");
    auto& timer = ComponentOf<TTimer>(*form, "Timer_Close");

    // The icon was added once, when the form was loaded, with the menu named further down.
    EXPECT_EQ(CountCalls(NIM_ADD), 1);
    EXPECT_TRUE(tray.Visible());
    EXPECT_EQ(tray.PopupMenu(), &menu);
    EXPECT_EQ(Added().hIcon, tray.Icon());
    EXPECT_TRUE(ShellHoldsIcon(Added()));

    EXPECT_EQ(menu.AutoHotkeys(), maManual);
    ASSERT_EQ(menu.Items().size(), 2u);
    EXPECT_EQ(menu.Items()[0], &ComponentOf<TMenuItem>(*form, "Popup_Open"));
    EXPECT_EQ(menu.Items()[1]->Caption(), "Close");
    // An item nested in the menu is still owned by the form.
    EXPECT_EQ(menu.Items()[0]->Owner(), form.get());

    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(timer.Counting());
    EXPECT_EQ(timer.Interval(), 30000u);

    const NOTIFYICONDATAA added = Added();
    form.reset();
    EXPECT_FALSE(ShellHoldsIcon(added));
}

TEST_F(TrayIconTest, AnIconRefusedWhileTheFormLoadsFailsTheFormWithThePlatformsMessage)
{
    // The failure has to leave the loader as an exception. TearDown also checks that no error was
    // displayed.
    failShell = true;
    EXPECT_EQ(ErrorOf([] { CreateFormFromText(kTrayForm); }), "Cannot create shell notification icon");
}

TEST_F(TrayIconTest, AMenuItemStandsOnlyInsideAPopupMenu)
{
    const std::string error = ErrorOf([] {
        CreateFormFromText("object Form1: TForm1\n  object Item: TMenuItem\n    Caption = 'Open'\n  end\nend\n");
    });
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
