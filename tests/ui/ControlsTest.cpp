// The simple controls as the user meets them: a speed button that clicks
// without taking the focus, check boxes that report the user's toggles (mouse
// and keyboard) and not the program's, Tab moving through the tab order, and
// a status bar that keeps to the bottom edge.

#include "FormTestSupport.h"

#include "application/Application.h"
#include "controls/CheckBox.h"
#include "controls/Panel.h"
#include "controls/SpeedButton.h"
#include "controls/StatusBar.h"
#include "forms/ClassRegistry.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

// Random starts checked and Auto close unchecked, so the first toggle of each goes a different
// way. Only the boxes are given a tab order.
const char* const kControls = R"(object Controls: TControls
  Left = 200
  Top = 150
  BorderStyle = bsSingle
  Caption = 'Controls'
  ClientWidth = 400
  ClientHeight = 200
  FormStyle = fsStayOnTop
  object Btn_Apply: TSpeedButton
    Left = 250
    Top = 120
    Width = 133
    Height = 34
    Caption = 'Apply'
  end
  object Check_Random: TCheckBox
    Left = 12
    Top = 120
    Width = 189
    Height = 17
    Caption = 'Random'
    Checked = True
    TabOrder = 0
  end
  object Check_AutoClose: TCheckBox
    Left = 12
    Top = 150
    Width = 161
    Height = 17
    Caption = 'Auto close'
    TabOrder = 1
  end
  object StatusBar1: TStatusBar
    SimplePanel = True
    SimpleText = 'Ready'
    SizeGrip = False
  end
end
)";

// Each test gets its own form and empty records. The raw pointers refer to components of that form
// and are valid only while it lives.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = CreateFormFromText(kControls);
        button = &ComponentOf<TSpeedButton>(*form, "Btn_Apply");
        random = &ComponentOf<TCheckBox>(*form, "Check_Random");
        autoClose = &ComponentOf<TCheckBox>(*form, "Check_AutoClose");
        // The handlers are attached after the description has been read, so the records hold only
        // what happens from here on.
        button->OnClick = [this](TComponent* sender) { clicked.push_back(sender); };
        random->OnClick = [this](TComponent* sender) {
            clicked.push_back(sender);
            // The state is read inside the handler, because a look after the click could not tell
            // whether the box changed before or after OnClick ran.
            stateInClick.push_back(random->Checked());
        };
        autoClose->OnClick = [this](TComponent* sender) { clicked.push_back(sender); };
        form->Show();
        Application->ProcessMessages();
    }

    // A click as the mouse makes it, through the message queue.
    void ClickWithMouse(TWinControl& control)
    {
        HWND window = control.Handle();
        // Client coordinates (5, 5) lie inside even the lowest control, a check box 17 pixels
        // high.
        const LPARAM inside = MAKELPARAM(5, 5);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        PostMessageW(window, WM_LBUTTONUP, 0, inside);
        Application->ProcessMessages();
    }

    void PressKey(HWND window, WPARAM key)
    {
        // Posted rather than sent, so that the key passes through the application's message loop;
        // a sent message would go straight to the window procedure and miss any handling of Tab
        // there.
        PostMessageW(window, WM_KEYDOWN, key, 1);
        PostMessageW(window, WM_KEYUP, key, 0xC0000001);
        Application->ProcessMessages();
    }

    std::unique_ptr<TForm> form;
    TSpeedButton* button = nullptr;
    TCheckBox* random = nullptr;
    TCheckBox* autoClose = nullptr;
    std::vector<TComponent*> clicked;
    std::vector<bool> stateInClick;
};

TEST_F(ControlsTest, ASpeedButtonClicksAndLeavesTheFocusWhereItWas)
{
    // The focus is placed on a known control first, otherwise the checks below could not show that
    // the button left it alone.
    random->SetFocus();
    ASSERT_EQ(GetFocus(), random->Handle());
    ClickWithMouse(*button);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], button);
    EXPECT_EQ(GetFocus(), random->Handle()) << "the speed button never takes the focus";
    EXPECT_EQ(SendMessageW(button->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "and it does not stay pushed";

    // A second click must count again, which it would not if the first had left the button stuck.
    ClickWithMouse(*button);
    EXPECT_EQ(clicked.size(), 2u);

    // Nor does the keyboard reach it: Tab goes from box to box.
    PressKey(random->Handle(), VK_TAB);
    EXPECT_EQ(GetFocus(), autoClose->Handle());
    // From the last box Tab wraps round to the first, passing over the button both times.
    PressKey(autoClose->Handle(), VK_TAB);
    EXPECT_EQ(GetFocus(), random->Handle());
    EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(ControlsTest, ACheckBoxReportsTheUsersTogglesWithTheNewState)
{
    // The box starts checked, so this click clears it and the recorded state is false.
    ClickWithMouse(*random);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], random);
    EXPECT_FALSE(random->Checked());
    EXPECT_EQ(stateInClick, std::vector<bool>{false}) << "OnClick sees the new state";

    random->SetFocus();
    PressKey(random->Handle(), VK_SPACE);
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_TRUE(random->Checked());
    EXPECT_EQ(stateInClick, (std::vector<bool>{false, true}));

    // BM_CLICK is sent, so the toggle and its handler are finished when the call returns. This
    // box's handler adds only the sender, and stateInClick keeps its two values.
    SendMessageW(autoClose->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicked.size(), 3u);
    EXPECT_TRUE(autoClose->Checked());
}

TEST_F(ControlsTest, SettingCheckedFromTheProgramRunsNoHandler)
{
    // This is a real change, since the box starts checked. Both the object's state and the
    // window's own are compared, as they could drift apart.
    random->SetChecked(false);
    EXPECT_FALSE(random->Checked());
    EXPECT_EQ(SendMessageW(random->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    random->SetChecked(true);
    // Setting the same value again must be as quiet as a change.
    random->SetChecked(true);
    EXPECT_TRUE(random->Checked());
    // Messages still in the queue are handled before the check, so that a late notification would
    // be caught too.
    Application->ProcessMessages();
    EXPECT_TRUE(clicked.empty());

    // The state outlives the window and reaches the next one.
    TCheckBox detached(nullptr);
    // No parent and no window exist yet, so the object itself has to hold the state until Handle()
    // is asked for.
    detached.SetChecked(true);
    EXPECT_TRUE(detached.Checked());
    detached.SetParent(form.get());
    EXPECT_EQ(SendMessageW(detached.Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(detached.Handle(), BM_CLICK, 0, 0);
    // The click above cleared the box in the window. Destroying that window must not lose the
    // change, and the next Handle() makes a new window that has to start unchecked.
    detached.DestroyHandle();
    EXPECT_FALSE(detached.Checked());
    EXPECT_EQ(SendMessageW(detached.Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlsTest, TheStatusBarRunsAlongTheBottomEdge)
{
    // The description gives the bar no bounds. The expected right and bottom edges are the form's
    // client width of 400 and height of 200.
    TStatusBar& status = ComponentOf<TStatusBar>(*form, "StatusBar1");
    const RECT rect = RectInParent(status.Handle());
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 400);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_EQ(rect.bottom - rect.top, 19);
    EXPECT_EQ(status.SimpleText(), "Ready");

    status.SetSimpleText("Elsewhere");
    wchar_t text[32] = {};
    // Asks the window for the text it shows, not the object for the text it stores.
    SendMessageW(status.Handle(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), L"Elsewhere");
}

TEST_F(ControlsTest, APanelPaintsASunkenBoxWithItsTextAtTheLeft)
{
    TPanel panel(nullptr);
    panel.SetBounds(10, 10, 200, 22);
    panel.SetAlignment(taLeftJustify);
    panel.SetBevelOuter(bvLowered);
    panel.SetCaption("C:\\A&B");
    panel.SetParent(form.get());
    HWND window = panel.Handle();
    UpdateWindow(window);

    // Paint into a bitmap and look at the edges and the text's place.
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 22);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The panel draws into the memory bitmap, so the pixels do not depend on whether another
    // window covers it on the screen.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(GetPixel(memory, 0, 10), GetSysColor(COLOR_BTNSHADOW)) << "lowered: dark at the left";
    EXPECT_EQ(GetPixel(memory, 199, 10), GetSysColor(COLOR_BTNHIGHLIGHT)) << "light at the right";
    int firstInk = -1;
    int lastInk = -1;
    // The ranges leave out the one-pixel border of the 200 by 22 box, so the bevel is not taken
    // for text.
    for (int x = 1; x < 199; ++x)
        for (int y = 1; y < 21; ++y)
            if (GetPixel(memory, x, y) != face) {
                // Columns are scanned from left to right, so the first hit is the leftmost ink and
                // the last hit the rightmost.
                if (firstInk < 0)
                    firstInk = x;
                lastInk = x;
            }
    // The bitmap must be out of the device context before it is deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    // If no text was painted, firstInk is still -1 and this check fails.
    EXPECT_GE(firstInk, 1);
    EXPECT_LE(firstInk, 4) << "the text starts at the left";
    EXPECT_LT(lastInk, 100);
    EXPECT_EQ(panel.Caption(), "C:\\A&B");
}

}  // namespace
