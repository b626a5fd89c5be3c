// A form description read into real windows: classes, places, captions,
// settings, fonts, tab order, cursors, text and scaling. (Fields, events and
// mistakes in a description: FormBindingTest.cpp.)

#include "FormTestSupport.h"

#include "application/Application.h"
#include "base/TextConversion.h"
#include "controls/CheckBox.h"
#include "controls/FileListBox.h"
#include "controls/Label.h"
#include "controls/Panel.h"
#include "controls/SpeedButton.h"
#include "controls/StatusBar.h"
#include "forms/ClassRegistry.h"
#include "forms/FormClass.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

// Most tests below build this form and check its numbers, so a changed value has to be changed in
// their expectations too. Some choices carry weight: Check_A comes before Check_B but has the
// higher TabOrder, so window order can't pass by following the order of the text, and Panel_Dir
// has no Caption so that the empty default can be seen.
const char* const kSmallForm = R"(object Form1: TForm1
  Left = 120
  Top = 80
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Velmora Ver 1.0'
  ClientHeight = 200
  ClientWidth = 320
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '굴림'
  Font.Style = []
  FormStyle = fsStayOnTop
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Btn_Go: TSpeedButton
    Left = 279
    Top = 24
    Width = 23
    Height = 22
    Cursor = crHandPoint
    Caption = '...'
  end
  object Label1: TLabel
    Left = 10
    Top = 8
    Width = 70
    Height = 13
    AutoSize = False
    Caption = '미리보기'
  end
  object Check_A: TCheckBox
    Left = 12
    Top = 140
    Width = 150
    Height = 17
    Cursor = crHandPoint
    Caption = #49884#51089'시 무작위'
    Checked = True
    TabOrder = 2
  end
  object Panel_Dir: TPanel
    Left = 12
    Top = 24
    Width = 261
    Height = 22
    Alignment = taLeftJustify
    BevelOuter = bvLowered
    TabOrder = 3
  end
  object Check_B: TCheckBox
    Left = 170
    Top = 140
    Width = 140
    Height = 17
    Caption = '실행 30초 후 자동 종료'
    TabOrder = 1
  end
  object StatusBar1: TStatusBar
    Left = 0
    Top = 181
    Width = 320
    Height = 19
    BiDiMode = bdLeftToRight
    ParentBiDiMode = False
    ParentFont = False
    SimplePanel = True
    SimpleText = '상태'
    SizeGrip = False
    UseSystemFont = True
  end
end
)";

// The font handle still belongs to the window, so it is read and not deleted. A window with no
// font set answers null; GetObjectW then fails and the zeroed structure comes back, with height 0
// and an empty name, which makes the comparisons fail instead of reading stray memory.
LOGFONTW FontOf(HWND window)
{
    LOGFONTW font = {};
    auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    GetObjectW(handle, sizeof font, &font);
    return font;
}

// True when every bit of the mask is set. A false answer for a mask of several bits would show
// just that one of them is missing, so the EXPECT_FALSE checks pass single-bit styles.
bool HasStyle(HWND window, DWORD style)
{
    return (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & style) == style;
}

bool HasExStyle(HWND window, DWORD style)
{
    return (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & style) == style;
}

// The right and bottom of a RECT lie one past the last pixel, so a plain difference gives the
// size: a button at left 279 with width 23 has right 302.
void ExpectRect(HWND window, int left, int top, int width, int height)
{
    const RECT rect = RectInParent(window);
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
}

}  // namespace

TEST(FormLoad, TheFormWindowHasTheStoredSettings)
{
    auto form = CreateFormFromText(kSmallForm);
    HWND window = form->Handle();
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(WindowClassName(window), "VelmoraForm");
    EXPECT_EQ(WindowTextUtf8(window), "Velmora Ver 1.0");
    EXPECT_FALSE(IsWindowVisible(window)) << "a form is created hidden";
    EXPECT_TRUE(HasStyle(window, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    // BorderIcons lists biSystemMenu and biMinimize but not biMaximize, so this box has to be
    // absent.
    EXPECT_FALSE(HasStyle(window, WS_MAXIMIZEBOX));
    EXPECT_FALSE(HasStyle(window, WS_THICKFRAME)) << "bsSingle: not resizable";
    EXPECT_TRUE(HasExStyle(window, WS_EX_TOPMOST));

    RECT client;
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the ClientWidth and
    // ClientHeight of the description.
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    RECT outer;
    GetWindowRect(window, &outer);
    // Left and Top place the outer window on the screen, while the description's size is that of
    // the inside. That is why the outer width and height are compared with each other and not with
    // 320 and 200.
    EXPECT_EQ(outer.left, 120);
    EXPECT_EQ(outer.top, 80);
    EXPECT_EQ(form->Left(), 120);
    EXPECT_EQ(form->Width(), outer.right - outer.left);
    EXPECT_EQ(form->Height(), outer.bottom - outer.top);
    EXPECT_GT(form->Height(), 200) << "the outer size holds the caption bar";
}

TEST(FormLoad, TheIconComesFromTheProgramsIconResource)
{
    auto form = CreateFormFromText("object Form1: TForm1\n  Icon = 'MAINICON'\nend\n");
    EXPECT_EQ(form->Icon(), "MAINICON");
    HWND window = form->Handle();
    // WM_GETICON answers 0 when the window has no icon of that size. The big and the small icon
    // are set apart from each other, so both are asked for.
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST(FormLoad, ControlsAreRealWindowsWithTheirPlacesCaptionsAndSettings)
{
    auto form = CreateFormFromText(kSmallForm);
    form->Handle();

    HWND button = ComponentOf<TSpeedButton>(*form, "Btn_Go").Handle();
    EXPECT_EQ(WindowClassName(button), "Button");
    EXPECT_EQ(GetParent(button), form->Handle());
    ExpectRect(button, 279, 24, 23, 22);
    EXPECT_EQ(WindowTextUtf8(button), "...");
    // The button type is a number in the low bits, not a set of flags, so it is masked out and
    // compared whole. BS_PUSHBUTTON is 0, and HasStyle would find it in every button.
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_FALSE(HasStyle(button, WS_TABSTOP)) << "a speed button is no tab stop";
    // WS_VISIBLE is the button's own bit and is set even while the form is hidden. IsWindowVisible
    // also needs each parent to be visible, so it can turn true only after Show.
    EXPECT_TRUE(HasStyle(button, WS_VISIBLE));
    form->Show();
    EXPECT_TRUE(IsWindowVisible(button)) << "shown with its form";
    form->Hide();

    HWND label = ComponentOf<TLabel>(*form, "Label1").Handle();
    EXPECT_EQ(WindowClassName(label), "Static");
    ExpectRect(label, 10, 8, 70, 13);
    EXPECT_EQ(WindowTextUtf8(label), "미리보기");

    TCheckBox& checkA = ComponentOf<TCheckBox>(*form, "Check_A");
    HWND boxA = checkA.Handle();
    EXPECT_EQ(WindowClassName(boxA), "Button");
    EXPECT_EQ(GetWindowLongW(boxA, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_TRUE(HasStyle(boxA, WS_TABSTOP));
    ExpectRect(boxA, 12, 140, 150, 17);
    // The codes 49884 and 51089 are decimal UTF-16 units, U+C2DC and U+C791, the first two
    // syllables here. The quoted run follows them with no gap.
    EXPECT_EQ(WindowTextUtf8(boxA), "시작시 무작위") << "#nnn codes and quoted runs join";
    EXPECT_EQ(SendMessageW(boxA, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(checkA.Checked());
    // Check_B has no Checked line, so this is the default.
    EXPECT_FALSE(ComponentOf<TCheckBox>(*form, "Check_B").Checked());

    TPanel& panel = ComponentOf<TPanel>(*form, "Panel_Dir");
    EXPECT_EQ(WindowClassName(panel.Handle()), "VelmoraPanel");
    ExpectRect(panel.Handle(), 12, 24, 261, 22);
    EXPECT_EQ(panel.Alignment(), taLeftJustify);
    EXPECT_EQ(panel.BevelOuter(), bvLowered);
    // With no Caption in the description the text stays empty; the component's name does not stand
    // in for it.
    EXPECT_EQ(panel.Caption(), "");

    TStatusBar& status = ComponentOf<TStatusBar>(*form, "StatusBar1");
    HWND bar = status.Handle();
    EXPECT_EQ(WindowClassName(bar), STATUSCLASSNAMEA);
    ExpectRect(bar, 0, 181, 320, 19);
    EXPECT_NE(SendMessageW(bar, SB_ISSIMPLE, 0, 0), 0);
    EXPECT_FALSE(HasStyle(bar, SBARS_SIZEGRIP));
    EXPECT_FALSE(HasExStyle(bar, WS_EX_RTLREADING));
    EXPECT_FALSE(HasExStyle(bar, WS_EX_LAYOUTRTL));
    // SB_GETTEXTW is given no buffer size, so the array must have room for the whole text. It
    // starts zeroed so that an empty answer can be told from a real one.
    wchar_t text[64] = {};
    SendMessageW(bar, SB_GETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text));
    if (!text[0])  // Wine gives the simple panel's text as part 0
        SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(WideToUtf8(text), "상태");
}

TEST(FormLoad, TheFormsFontReachesEveryControlButTheStatusBar)
{
    auto form = CreateFormFromText(kSmallForm);
    form->Handle();
    for (const char* name : {"Btn_Go", "Label1", "Check_A", "Check_B", "Panel_Dir"}) {
        SCOPED_TRACE(name);
        // None of these controls has a Font line, so whatever font they report was handed down by
        // the form. The common base type lets one loop read all the kinds.
        HWND window = ComponentOf<TWinControl>(*form, name).Handle();
        const LOGFONTW font = FontOf(window);
        // GetObjectW gives back the font as it was asked for, not the one the system matched to
        // it, so the name is right even where this font is not installed.
        EXPECT_EQ(WideToUtf8(font.lfFaceName), "굴림");
        // A negative height means the height of the characters without the internal leading; a
        // lost sign would give a smaller font.
        EXPECT_EQ(font.lfHeight, -13);
        EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
        EXPECT_FALSE(font.lfItalic);
        EXPECT_FALSE(font.lfUnderline);
    }

    NONCLIENTMETRICSW metrics = {};
    // The size has to be filled in before the call, which fails without it.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    // The description gives the bar ParentFont = False and UseSystemFont = True. The expected font
    // is the user's setting, so it is read from the system and not written down here.
    const LOGFONTW statusFont = FontOf(ComponentOf<TStatusBar>(*form, "StatusBar1").Handle());
    // Wrapped in strings so that the text is compared, not the addresses of two arrays.
    EXPECT_EQ(std::wstring(statusFont.lfFaceName), std::wstring(metrics.lfStatusFont.lfFaceName));
    EXPECT_EQ(statusFont.lfHeight, metrics.lfStatusFont.lfHeight);
}

TEST(FormLoad, TabOrderSetsTheWindowOrderAndTheKeyboardPath)
{
    auto form = CreateFormFromText(kSmallForm);
    HWND window = form->Handle();
    HWND checkA = ComponentOf<TCheckBox>(*form, "Check_A").Handle();
    HWND checkB = ComponentOf<TCheckBox>(*form, "Check_B").Handle();
    HWND panel = ComponentOf<TPanel>(*form, "Panel_Dir").Handle();
    // Windows stand in tab order: Check_B (1), Check_A (2), Panel_Dir (3), then the rest.
    HWND first = GetWindow(window, GW_CHILD);
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it. Dialog keyboard handling
    // walks the same order, which is why the tab order must be carried over to the windows
    // themselves.
    EXPECT_EQ(first, checkB);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), checkA);
    EXPECT_EQ(GetWindow(checkA, GW_HWNDNEXT), panel);
    // A null start asks for the first tab stop. Two steps further on, the search passes the panel
    // and the button and wraps round to Check_B.
    EXPECT_EQ(GetNextDlgTabItem(window, nullptr, FALSE), checkB);
    EXPECT_EQ(GetNextDlgTabItem(window, checkB, FALSE), checkA);
    EXPECT_EQ(GetNextDlgTabItem(window, checkA, FALSE), checkB) << "only the check boxes are tab stops";

    // The windows exist by now, so the new order has to move them: Check_A goes from second place
    // to the top, ahead of Check_B.
    ComponentOf<TCheckBox>(*form, "Check_A").SetTabOrder(0);
    EXPECT_EQ(GetWindow(window, GW_CHILD), checkA);
}

TEST(FormLoad, TheHandPointCursorShowsOverControlsThatAskForIt)
{
    auto form = CreateFormFromText(kSmallForm);
    form->Handle();
    HWND button = ComponentOf<TSpeedButton>(*form, "Btn_Go").Handle();
    HWND label = ComponentOf<TLabel>(*form, "Label1").Handle();
    EXPECT_EQ(ComponentOf<TSpeedButton>(*form, "Btn_Go").Cursor(), crHandPoint);

    // The message names the window under the mouse, the part of it that was hit and the mouse
    // message behind it. A true answer says that the control has set the cursor itself, so no
    // further handling replaces it.
    EXPECT_TRUE(
        SendMessageW(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    // System cursors are shared, so loading one again gives the same handle and handles can be
    // compared.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    // Puts the arrow back first; otherwise the hand left by the button would still be there when
    // the label, which has no Cursor line, is checked.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
}

TEST(FormLoad, AnsiTextFromTheProgramRoundTripsUnchanged)
{
    auto form = CreateFormFromText(kSmallForm);
    TPanel& panel = ComponentOf<TPanel>(*form, "Panel_Dir");
    // Bytes above 0x7F in the system code page, and an ampersand that must not vanish.
    const std::string path = "C:\\Bilder\\Sch\xF6ne & \xC4rger";
    panel.SetCaption(path);  // before the window exists
    // The caption is given back byte for byte, whatever the code page makes of those bytes.
    EXPECT_EQ(panel.Caption(), path);
    HWND window = panel.Handle();
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    // The window's text may pass through Unicode, so the expected bytes take that way too. On a
    // code page where \xF6 or \xC4 does not stand for a character by itself, the result can differ
    // from path.
    EXPECT_EQ(std::string(text), WideToAnsi(AnsiToWide(path)));
    panel.SetCaption("D:\\x");  // and while it exists
    EXPECT_EQ(panel.Caption(), "D:\\x");
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "D:\\x");
    // The description's UTF-8 captions read back as the code page's bytes.
    EXPECT_EQ(ComponentOf<TLabel>(*form, "Label1").Caption(), WideToAnsi(Utf8ToWide("미리보기")));
}

TEST(FormLoad, LabelsTakeTheSizeOfTheirText)
{
    auto form = CreateFormFromText(R"(object Form1: TForm1
  ClientWidth = 200
  ClientHeight = 100
  Font.Height = -13
  Font.Name = '굴림'
  object Label2: TLabel
    Left = 12
    Top = 8
    Width = 10
    Height = 5
    Caption = '이미지 폴더'
  end
end
)");
    // Label2 has no AutoSize = False, unlike Label1 in the small form. Its stored 10 x 5 is too
    // small for the text, so keeping the stored size fails the test.
    HWND label = ComponentOf<TLabel>(*form, "Label2").Handle();
    HDC dc = GetDC(label);
    // A fresh device context holds the system font; without the label's own font selected the
    // measured size would be that of other letters.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent;
    const std::wstring text = Utf8ToWide("이미지 폴더");
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ReleaseDC(label, dc);
    ExpectRect(label, 12, 8, extent.cx, extent.cy);
}

TEST(FormLoad, AFormDesignedAtAnotherResolutionIsScaledWithItsFonts)
{
    // Designed at half the screen's resolution: everything but the position doubles.
    const int screen = ScreenPixelsPerInch();
    // With a screen of 96 the form is designed at 48, and 96 / 48 doubles each size: ClientWidth
    // 100 becomes 200 and Font.Height -10 becomes -20. The status bar gives just a height, so its
    // place and width must come from the form.
    const std::string text = "object Form1: TForm1\n  Left = 50\n  Top = 40\n  ClientWidth = 100\n  ClientHeight = 60\n"
                             "  Font.Height = -10\n  PixelsPerInch = " +
                             std::to_string(screen / 2) +
                             "\n  object Panel1: TPanel\n    Left = 5\n    Top = 6\n    Width = 30\n    Height = 20\n"
                             "  end\n  object StatusBar1: TStatusBar\n    Height = 10\n  end\n"
                             "  object Label1: TLabel\n    Left = 4\n    Top = 30\n    Caption = 'Folder'\n  end\n"
                             "  object List1: TFileListBox\n    Left = 40\n    Top = 2\n    Width = 50\n"
                             "    Height = 40\n    ItemHeight = 16\n  end\n"
                             "  object List2: TFileListBox\n    Left = 40\n    Top = 2\n    Width = 50\n"
                             "    Height = 40\n    ItemHeight = 4\n  end\nend\n";
    auto form = CreateFormFromText(text);
    HWND window = form->Handle();
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 120);
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 50);
    EXPECT_EQ(outer.top, 40);
    // After scaling the form reports the screen's resolution and no longer the stored one.
    EXPECT_EQ(form->PixelsPerInch(), screen);
    HWND panel = ComponentOf<TPanel>(*form, "Panel1").Handle();
    ExpectRect(panel, 10, 12, 60, 40);
    EXPECT_EQ(FontOf(panel).lfHeight, -20);
    // Height 10 becomes 20, and the bar lies along the bottom of the client area: 120 - 20 = 100
    // for its top, over the full width of 200.
    ExpectRect(ComponentOf<TStatusBar>(*form, "StatusBar1").Handle(), 0, 100, 200, 20);

    // An auto-sized label moves and then takes its text's size in the scaled font.
    HWND label = ComponentOf<TLabel>(*form, "Label1").Handle();
    HDC dc = GetDC(label);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent;
    GetTextExtentPoint32W(dc, L"Folder", 6, &extent);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(label, dc);
    ExpectRect(label, 8, 60, extent.cx, extent.cy);

    // List rows scale too, and are never lower than the font's characters.
    auto rows = [&](const char* name) {
        return static_cast<int>(SendMessageW(ComponentOf<TFileListBox>(*form, name).Handle(), LB_GETITEMHEIGHT, 0, 0));
    };
    // These limits keep the two rows apart. List1 asks for 16 * 2 = 32, which must be above the
    // character height to show plain scaling; List2 asks for 4 * 2 = 8, which must be below it to
    // show the lower limit.
    ASSERT_GT(metrics.tmHeight, 8);
    ASSERT_LT(metrics.tmHeight, 32);
    EXPECT_EQ(rows("List1"), 32);
    EXPECT_EQ(rows("List2"), metrics.tmHeight);

    // The same half resolution with Scaled = False: the width stays 300, where scaling would make
    // it 600.
    auto unscaled = CreateFormFromText("object Form1: TForm1\n  ClientWidth = 300\n  Scaled = False\n"
                                       "  PixelsPerInch = " +
                                       std::to_string(screen / 2) + "\nend\n");
    GetClientRect(unscaled->Handle(), &client);
    EXPECT_EQ(client.right, 300);
}
