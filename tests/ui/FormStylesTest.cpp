// The window styles that a form's border style, border icons and form style
// stand for, without a window.

#include "forms/FormStyles.h"

#include <gtest/gtest.h>

namespace {

constexpr TBorderIcons kAllIcons = biSystemMenu | biMinimize | biMaximize | biHelp;

TEST(FormStyles, EachBorderStyleGivesItsFrameAndTheBoxesItAllows)
{
    const struct {
        TBorderStyle Border;
        TBorderIcons Icons;
        DWORD Style;
        DWORD ExStyle;
    } cases[] = {
        {bsNone, kAllIcons, WS_POPUP, 0},
        {bsSingle, kAllIcons, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        {bsSizeable, kAllIcons, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        {bsDialog, kAllIcons, WS_CAPTION | WS_POPUP | DS_MODALFRAME | WS_SYSMENU,
         WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP},
        {bsToolWindow, kAllIcons, WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW},
        {bsSizeToolWin, kAllIcons, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_TOOLWINDOW},
        // The main window's: no maximise box.
        {bsSingle, biSystemMenu | biMinimize, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0},
        // Without the system menu there are no boxes at all.
        {bsSizeable, biMinimize | biMaximize, WS_CAPTION | WS_THICKFRAME, 0},
        {bsDialog, biHelp, WS_CAPTION | WS_POPUP | DS_MODALFRAME, WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP},
        {bsSingle, biSystemMenu | biHelp, WS_CAPTION | WS_SYSMENU, 0},  // help only on a dialog
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "border style " << c.Border << ", icons " << c.Icons);
        EXPECT_EQ(FormWindowStyle(c.Border, c.Icons), c.Style | WS_CLIPCHILDREN);
        EXPECT_EQ(FormWindowExStyle(c.Border, c.Icons, fsNormal), c.ExStyle | WS_EX_CONTROLPARENT);
        EXPECT_EQ(FormWindowExStyle(c.Border, c.Icons, fsStayOnTop), c.ExStyle | WS_EX_CONTROLPARENT | WS_EX_TOPMOST);
    }
}

}  // namespace
