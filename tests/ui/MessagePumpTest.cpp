// The one pump of the messages waiting now (TApplication::ProcessMessages, a
// popup menu's before it opens): it handles what waits, and a quit message it
// meets is not lost: Run still ends, with the quit's exit code.

#include "application/Application.h"
#include "components/Menus.h"
#include "window/UtilityWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace {

constexpr int kLostQuitCode = 99;

// Ends a Run whose quit message was lost, so that the test fails and does not hang.
void CALLBACK QuitOnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    PostQuitMessage(kLostQuitCode);
}

TEST(MessagePump, AQuitMetWhilePumpingStillEndsRunWithItsExitCode)
{
    TComponent owner(nullptr);
    auto* menu = new TPopupMenu(&owner);
    const struct {
        const char* pump;
        std::function<void()> run;
    } cases[] = {
        {"the application's", [] { Application->ProcessMessages(); }},
        {"a popup menu's", [menu] { menu->Popup(40, 560); }},  // opens nothing: the program ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pump);
        int handled = 0;
        TUtilityWindow window([&handled](UINT message, WPARAM, LPARAM, LRESULT&) {
            if (message != WM_APP)
                return false;
            ++handled;
            return true;
        });
        PostMessageW(window.Handle(), WM_APP, 0, 0);
        PostQuitMessage(7);
        c.run();
        EXPECT_EQ(handled, 1) << "what waited is handled";

        const UINT_PTR timer = SetTimer(nullptr, 0, 3000, QuitOnTimer);
        Application->Run();
        KillTimer(nullptr, timer);
        EXPECT_TRUE(Application->Terminated());
        EXPECT_EQ(Application->ExitCode(), 7);
    }
}

}  // namespace
