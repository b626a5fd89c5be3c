// The main window as the program builds it from its resources: placement, its
// look, the folder choice, the preview, Apply and the two switches, against
// real folders and real settings files. (Start-up: MainWindowStartTest.cpp.)
#include "AppTitle.h"
#include "BmpTestFiles.h"
#include "BrowserDriverSupport.h"
#include "FormTestSupport.h"
#include "Form_Main.h"
#include "LongFolderSupport.h"
#include "MainWindowFixtureSupport.h"
#include "MainWindowSupport.h"
#include "PumpSupport.h"
#include "SystemError.h"
#include "TestFiles.h"
#include "application/Application.h"
#include "components/Timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The application as WinMain sets it up: COM for the folder browser, and the title.
class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeApplicationAsWinMain(); }
};
const auto* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

TEST_F(MainWindow, ShowPlacesTheWindowFlushWithTheWorkAreasBottomRightCorner)
{
    Start();
    struct Case {
        const char* name;
        RECT workArea;
    };
    const Case cases[] = {
        {"task bar at the bottom", {0, 0, 1024, 738}},
        {"task bar on the left", {60, 0, 1024, 768}},
        {"task bar at the top", {0, 40, 1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkAreaForTest area(c.workArea);
        Win_Main->Show();
        EXPECT_EQ(Win_Main->Left(), c.workArea.right - Win_Main->Width());
        EXPECT_EQ(Win_Main->Top(), c.workArea.bottom - Win_Main->Height());
        RECT frame{};
        GetWindowRect(Win_Main->Handle(), &frame);
        EXPECT_EQ(frame.right, c.workArea.right);
        EXPECT_EQ(frame.bottom, c.workArea.bottom);

        // Moved by the user, hidden and shown again: back in its place.
        Win_Main->SetLeft(5);
        Win_Main->SetTop(5);
        Win_Main->Hide();
        Win_Main->Show();
        EXPECT_EQ(Win_Main->Left(), c.workArea.right - Win_Main->Width());
        Win_Main->Hide();
    }
}

TEST_F(MainWindow, TheWindowHasTheDesignedClientSizeAndCaption)
{
    Start();
    RECT client{};
    GetClientRect(Win_Main->Handle(), &client);
    EXPECT_EQ(client.right, 633);
    EXPECT_EQ(client.bottom, 376);
    EXPECT_EQ(WindowTextUtf8(Win_Main->Handle()), kApplicationTitle);
    EXPECT_EQ(WindowTextUtf8(Win_Main->Btn_Apply->Handle()), "적용");
    EXPECT_EQ(WindowTextUtf8(Win_Main->Check_AutoClose->Handle()), "실행 30초 후 자동 종료");
    const LONG style = GetWindowLongA(Win_Main->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(GetWindowLongA(Win_Main->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// The common controls are loaded only with the first control window, so that
// the start does not wait for them; they must still be version 6, the side by
// side assembly that the manifest asks for (their DllGetVersion is no guide:
// Wine's answers 5 for both).
TEST_F(MainWindow, TheControlsHaveTheSystemsCurrentLook)
{
    Start();
    HMODULE library = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(library, nullptr);
    char name[MAX_PATH] = {};
    GetModuleFileNameA(library, name, MAX_PATH);
    std::string path = name;
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The version-6 assembly of this process's own processor.
#ifdef _WIN64
    const std::string assembly = "\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.";
#else
    const std::string assembly = "\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.";
#endif
    EXPECT_NE(path.find(assembly), std::string::npos) << name;
}

TEST_F(MainWindow, PreviewLoadsEveryBitmapSelectedAndKeepsTheLastPictureOtherwise)
{
    WriteSolidBitmap(pictures_ / "Red.Bmp", 6, 3, 0xFF0000);  // a mixed-case extension
    WriteSolidBitmap(pictures_ / "wide.bmp", 12, 2, 0x0000FF);
    WriteWholeFile(pictures_ / "broken.bmp", Bytes{'B', 'M', 1, 2, 3});
    Start();
    const std::string pictures = CanonicalFolder(pictures_.Path());
    Win_Main->FileList_BG->SetFileName(pictures + "\\Red.Bmp");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Height(), 3);

    // The user moves up to an invalid bitmap: one error box, the picture
    // kept, the entry still selected.
    HWND list = Win_Main->FileList_BG->Handle();
    SendMessageA(list, WM_KEYDOWN, VK_UP, 0);
    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(errors_.Shown()[0].Text, "Bitmap image is not valid.");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), pictures + "\\broken.bmp");

    // Each arrow key that moves the selection previews the entry reached.
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), pictures + "\\wide.bmp");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 12);
    EXPECT_EQ(errors_.Shown().size(), 1u);

    // Another folder: the list is read anew, the preview stays.
    Win_Main->FileList_BG->SetFileName(startDir_);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), "");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 12);
}

// A panorama of more pixels than the reader once took previews; the same
// header with half its pixels cut off gives the one error box at once and
// leaves the panorama in view.
TEST_F(MainWindow, APanoramaPreviewsAndAFileThatHoldsLessThanItClaimsIsNotValid)
{
    TBmpLayout panorama;
    panorama.Width = 16385;
    panorama.Height = 16384;
    panorama.BitCount = 1;
    panorama.Palette = {0x000000, 0x3366CC};
    panorama.Pixels.assign((16385 + 31) / 32 * 4 * std::size_t{16384}, 0xFF);
    std::vector<std::uint8_t> file = MakeBmp(panorama);
    WriteWholeFile(pictures_ / "a-panorama.bmp", file);
    file.resize(file.size() / 2);
    WriteWholeFile(pictures_ / "b-cut.bmp", file);
    Start();
    const std::string pictures = CanonicalFolder(pictures_.Path());
    Win_Main->FileList_BG->SetFileName(pictures + "\\a-panorama.bmp");
    // A picture this large may be read on beside the window.
    const auto loaded = [] { return !Win_Main->Image_View->Bitmap().Loading(); };
    ASSERT_TRUE(PumpMessagesUntil(loaded, 30000));
    EXPECT_TRUE(errors_.Shown().empty());
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 16385);
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Height(), 16384);

    SendMessageA(Win_Main->FileList_BG->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), pictures + "\\b-cut.bmp");
    ASSERT_TRUE(PumpMessagesUntil(loaded, 30000));
    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(errors_.Shown()[0].Text, "Bitmap image is not valid.");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 16385);
}

TEST_F(MainWindow, ApplyStoresTheFolderTheFileAndTheSwitch)
{
    WriteSolidBitmap(pictures_ / "sea.bmp", 8, 8, 0x0000FF);
    Start();
    const std::string pictures = CanonicalFolder(pictures_.Path());
    Win_Main->FileList_BG->SetFileName(pictures + "\\sea.bmp");
    ClickButton(Win_Main->Btn_Apply->Handle());

    EXPECT_EQ(Wallpaper(), pictures + "\\sea.bmp");
    EXPECT_EQ(StoredSettings(), SettingsBytes(pictures, pictures + "\\sea.bmp", 1));
    EXPECT_TRUE(errors_.Shown().empty());
}

TEST_F(MainWindow, ApplyWithNothingSelectedStoresTheFolderAndAnEmptyFile)
{
    Start();
    ClickButton(Win_Main->Check_Random->Handle());  // off, saved
    ClickButton(Win_Main->Btn_Apply->Handle());
    EXPECT_EQ(Wallpaper(), "");
    EXPECT_EQ(StoredSettings(), SettingsBytes(startDir_, "", 0));
}

TEST_F(MainWindow, RandomSwitchStoresOnlyTheSwitchWithTheFolderOfTheLastApply)
{
    WriteSolidBitmap(start_ / "first.bmp", 8, 8, 0x0000FF);
    Start();
    // First run, before any Apply: empty fields and the switch.
    ClickButton(Win_Main->Check_Random->Handle());
    EXPECT_EQ(StoredSettings(), SettingsBytes("", "", 0));

    Win_Main->FileList_BG->SetFileName("first.bmp");
    ClickButton(Win_Main->Btn_Apply->Handle());
    const std::string applied = startDir_ + "\\first.bmp";

    // Another folder chosen, then the switch: the file keeps the folder of the Apply.
    Win_Main->FileList_BG->SetFileName(CanonicalFolder(pictures_.Path()));
    ClickButton(Win_Main->Check_Random->Handle());
    EXPECT_EQ(StoredSettings(), SettingsBytes(startDir_, applied, 1));
}

TEST_F(MainWindow, ASaveThatFailsIsToldToTheUserAndTheRecordIsStillUpdated)
{
    WriteSettings(startDir_, "", 1);
    const Bytes before = StoredSettings();
    SetFileAttributesA((start_ / "Velmora.cfg").c_str(), FILE_ATTRIBUTE_READONLY);
    Start();
    ClickButton(Win_Main->Check_Random->Handle());
    SetFileAttributesA((start_ / "Velmora.cfg").c_str(), FILE_ATTRIBUTE_NORMAL);

    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_NE(errors_.Shown()[0].Text.find(startDir_ + "\\Velmora.cfg"), std::string::npos) << errors_.Shown()[0].Text;
    EXPECT_EQ(StoredSettings(), before);
    EXPECT_EQ(SettingsRecord.RandomAtStart, 0);
}

TEST_F(MainWindow, ASaveKeepsWhatTheUserMadeOfTheSettingsFile)
{
    struct TCase {
        const char* file;
        DWORD attributes;
        bool saved;  // else refused, with the previous content kept
    };
    const TCase cases[] = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN, true},
        {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
        {"read-only", FILE_ATTRIBUTE_READONLY, false},
        {"hidden and read-only", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, false},
    };
    const std::string path = start_ / "Velmora.cfg";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        WriteSettings(startDir_, "", 1);
        const Bytes before = StoredSettings();
        const size_t shown = errors_.Shown().size();
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes));
        Start();
        ClickButton(Win_Main->Check_Random->Handle());  // off, saved

        const DWORD after = GetFileAttributesA(path.c_str());
        constexpr DWORD kUserAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        EXPECT_EQ(after & kUserAttributes, c.attributes);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(StoredSettings(), c.saved ? SettingsBytes(startDir_, "", 0) : before);
        EXPECT_EQ(errors_.Shown().size() - shown, c.saved ? 0u : 1u);
        EXPECT_EQ(start_.FileNames(), std::vector<std::string>{"Velmora.cfg"});  // no temporary file left

        delete Win_Main;
        Win_Main = nullptr;
        StartupPending = true;
    }
}

TEST_F(MainWindow, AutoExitSwitchStopsAndRestartsTheTimer)
{
    Start();
    ClickButton(Win_Main->Check_AutoClose->Handle());
    EXPECT_FALSE(Win_Main->Timer_Close->Enabled());
    EXPECT_FALSE(Win_Main->Timer_Close->Counting());
    ClickButton(Win_Main->Check_AutoClose->Handle());
    EXPECT_TRUE(Win_Main->Timer_Close->Enabled());
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
    EXPECT_FALSE(FileExists(start_ / "Velmora.cfg"));  // nothing stored
}

TEST_F(MainWindow, ChoosingAFolderShowsItInThePanelAndListsItsBitmaps)
{
    WriteSolidBitmap(start_ / "start.bmp", 6, 3, 0xFF0000);
    WriteSolidBitmap(pictures_ / "x.bmp", 8, 8, 0x00FF00);
    WriteSolidBitmap(pictures_ / "y.bmp", 8, 8, 0x0000FF);
    Start();
    Win_Main->FileList_BG->SetFileName("start.bmp");
    const std::string pictures = CanonicalFolder(pictures_.Path());

    TBrowserDriver driver({"", pictures, LastPathPart(pictures), true});
    ClickButton(Win_Main->Btn_SelectDir->Handle());
    ASSERT_TRUE(driver.Seen().Steered);

    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), pictures);
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), pictures);
    EXPECT_EQ(CurrentDirectory(), pictures);
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{"x.bmp", "y.bmp"}));
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), "");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);  // the last picture stays in view
    EXPECT_FALSE(FileExists(start_ / "Velmora.cfg"));      // nothing stored before Apply
    EXPECT_TRUE(errors_.Shown().empty());
}

TEST_F(MainWindow, CancellingTheFolderChoiceChangesNothing)
{
    WriteSolidBitmap(start_ / "start.bmp", 6, 3, 0xFF0000);
    Start();
    Win_Main->FileList_BG->SetFileName("start.bmp");

    TBrowserDriver driver({"", "", "", false});
    ClickButton(Win_Main->Btn_SelectDir->Handle());
    ASSERT_TRUE(driver.Seen().Found);

    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), "");
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), startDir_ + "\\start.bmp");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
}

TEST_F(MainWindow, ChoosingTheListsFolderInOtherLetterCaseKeepsListAndSelection)
{
    WriteSolidBitmap(pictures_ / "keep.bmp", 6, 3, 0xFF0000);
    Start();
    const std::string pictures = CanonicalFolder(pictures_.Path());
    const std::string upper = AnsiUpperCase(pictures);
    Win_Main->FileList_BG->SetFileName(upper + "\\keep.bmp");
    ASSERT_EQ(Win_Main->FileList_BG->Directory(), upper);

    TBrowserDriver driver({"", pictures, LastPathPart(pictures), true});
    ClickButton(Win_Main->Btn_SelectDir->Handle());
    ASSERT_TRUE(driver.Seen().Steered);

    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), pictures);
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), upper);  // not read again
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), upper + "\\keep.bmp");
}

// The view's pixel at a point of its client area, as painted on the screen.
COLORREF ViewPixel(HWND view, int x, int y)
{
    PumpMessagesUntil([&] { return !GetUpdateRect(view, nullptr, FALSE); });
    HDC dc = GetDC(view);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(view, dc);
    return colour;
}

// A click of the left mouse button in the middle of a list entry.
void ClickEntry(HWND list, int index)
{
    RECT item{};
    SendMessageA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageA(list, WM_MOUSEMOVE, 0, point);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(list, WM_LBUTTONUP, 0, point);
}

TEST_F(MainWindow, AClickOnAnEntryPreviewsItAndASecondClickOnItChangesNothing)
{
    WriteSolidBitmap(start_ / "blue.bmp", 8, 8, 0x0000FF);
    WriteSolidBitmap(start_ / "red.bmp", 8, 8, 0xFF0000);
    Start();
    Win_Main->Show();
    HWND list = Win_Main->FileList_BG->Handle();
    HWND view = Win_Main->Image_View->Handle();
    const COLORREF empty = ViewPixel(view, 150, 130);

    ClickEntry(list, 1);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), startDir_ + "\\red.bmp");
    EXPECT_EQ(ViewPixel(view, 150, 130), RGB(255, 0, 0)) << "before: " << std::hex << empty;
    ClickEntry(list, 0);
    EXPECT_EQ(ViewPixel(view, 150, 130), RGB(0, 0, 255));

    // The file changes on disk: a second click on the selected entry does not
    // read it again, so the view keeps the picture read at the first click.
    WriteSolidBitmap(start_ / "blue.bmp", 8, 8, 0x00FF00);
    ClickEntry(list, 0);
    EXPECT_EQ(ViewPixel(view, 150, 130), RGB(0, 0, 255));
    EXPECT_TRUE(errors_.Shown().empty());
    Win_Main->Hide();
}

// The folder browser's shell calls, answering with a folder of the test's choosing.
std::string chosenFolder;

PIDLIST_ABSOLUTE WINAPI ChooseTheFolder(LPBROWSEINFOA info)
{
    std::snprintf(info->pszDisplayName, MAX_PATH, "%s", chosenFolder.c_str());
    return ILClone(info->pidlRoot);  // any item list from the shell's allocator
}

std::wstring chosenWideFolder;  // when not empty, the folder as the shell names it

BOOL WINAPI PathOfTheFolder(PCIDLIST_ABSOLUTE, LPWSTR path)
{
    lstrcpynW(path, chosenWideFolder.empty() ? AnsiToWide(chosenFolder).c_str() : chosenWideFolder.c_str(), MAX_PATH);
    return TRUE;
}

// The folder browser answers with the chosen folder while this lives.
class TChosenInTheBrowser {
public:
    TChosenInTheBrowser(const std::string& folder, const std::wstring& wide = {}) : replaced_(Calls())
    {
        chosenFolder = folder;
        chosenWideFolder = wide;
    }
    ~TChosenInTheBrowser() { chosenWideFolder.clear(); }
    TChosenInTheBrowser(const TChosenInTheBrowser&) = delete;
    TChosenInTheBrowser& operator=(const TChosenInTheBrowser&) = delete;

private:
    static TBrowseFoldersCalls Calls()
    {
        TBrowseFoldersCalls shell;
        shell.SHBrowseForFolderA = ChooseTheFolder;
        shell.SHGetPathFromIDListW = PathOfTheFolder;
        return shell;
    }
    TReplacedCalls<TBrowseFoldersCalls> replaced_;
};

TEST_F(MainWindow, AChosenFolderThatCannotBeEnteredIsShownInThePanelAndReportedOnce)
{
    WriteSolidBitmap(start_ / "start.bmp", 6, 3, 0xFF0000);
    Start();
    Win_Main->FileList_BG->SetFileName("start.bmp");
    // Chosen in the browser, gone before the list could enter it.
    chosenFolder = CanonicalFolder(pictures_.Path()) + "\\removed meanwhile";
    TBrowseFoldersCalls shell;
    shell.SHBrowseForFolderA = ChooseTheFolder;
    shell.SHGetPathFromIDListW = PathOfTheFolder;
    TReplacedCalls<TBrowseFoldersCalls> replaced(shell);

    ClickButton(Win_Main->Btn_SelectDir->Handle());

    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(errors_.Shown()[0].Caption, kApplicationTitle);
    EXPECT_NE(errors_.Shown()[0].Text.find("not"), std::string::npos) << errors_.Shown()[0].Text;
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), chosenFolder);
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
    EXPECT_EQ(CurrentDirectory(), startDir_);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{"start.bmp"});
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), startDir_ + "\\start.bmp");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
}

// A folder whose bitmaps no path within the system's limit could name (from
// 254 characters, "folder\*.bmp" does not fit) is refused with one box; the
// list, its selection and the preview stay, as for a folder that is gone.
TEST_F(MainWindow, AChosenFolderTooLongToReadIsReportedOnceAndTheListStays)
{
    WriteSolidBitmap(start_ / "start.bmp", 6, 3, 0xFF0000);
    Start();
    Win_Main->FileList_BG->SetFileName("start.bmp");
    for (const std::size_t length : {std::size_t{255}, std::size_t{256}, std::size_t{258}, std::size_t{259}}) {
        SCOPED_TRACE("a folder of " + std::to_string(length) + " characters");
        const TLongFolder chosen(CanonicalFolder(pictures_.Path()), length);
        const TChosenInTheBrowser browser(chosen.Path());
        const std::size_t before = errors_.Shown().size();

        ClickButton(Win_Main->Btn_SelectDir->Handle());

        ASSERT_EQ(errors_.Shown().size(), before + 1);
        EXPECT_EQ(errors_.Shown().back().Text.rfind(SystemErrorMessage(ERROR_FILENAME_EXCED_RANGE), 0), 0u)
            << errors_.Shown().back().Text;
        EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
        EXPECT_EQ(ListEntries(), std::vector<std::string>{"start.bmp"});
        EXPECT_EQ(Win_Main->FileList_BG->FileName(), startDir_ + "\\start.bmp");
        EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
    }
    ClickButton(Win_Main->Btn_Apply->Handle());
    EXPECT_EQ(StoredSettings(), SettingsBytes(startDir_, startDir_ + "\\start.bmp", 1));
}

// A folder that the code page cannot spell exactly ("\u03A9s" beside "Os"
// under code page 1252): one box, and panel, list and preview stay; the
// look-alike folder is never entered.
TEST_F(MainWindow, AChosenFolderTheCodePageCannotSpellIsReportedAndNoOtherIsEntered)
{
    const std::string pictures = CanonicalFolder(pictures_.Path());
    const std::wstring chosen = AnsiToWide(pictures) + L"\\\u03A9s";
    if (AnsiName(chosen).Exact)
        GTEST_SKIP() << "the code page spells the folder exactly";
    ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((pictures + "\\Os").c_str(), nullptr));
    WriteSolidBitmap(pictures + "\\Os\\other.bmp", 8, 8, 0x112233);
    WriteSolidBitmap(start_ / "start.bmp", 6, 3, 0xFF0000);
    Start();
    Win_Main->FileList_BG->SetFileName("start.bmp");
    const TChosenInTheBrowser browser(WideToAnsi(chosen), chosen);

    ClickButton(Win_Main->Btn_SelectDir->Handle());

    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_NE(errors_.Shown()[0].Text.find("code page cannot spell"), std::string::npos) << errors_.Shown()[0].Text;
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), "");
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), startDir_ + "\\start.bmp");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
}

TEST_F(MainWindow, AChosenFolderWithoutBitmapsThenApplyStoresItWithAnEmptyFile)
{
    WriteSolidBitmap(start_ / "start.bmp", 6, 3, 0xFF0000);
    WriteWholeFile(pictures_ / "notes.txt", Bytes{'x'});
    Start();
    Win_Main->FileList_BG->SetFileName("start.bmp");
    const std::string pictures = CanonicalFolder(pictures_.Path());

    TBrowserDriver driver({"", pictures, LastPathPart(pictures), true});
    ClickButton(Win_Main->Btn_SelectDir->Handle());
    ASSERT_TRUE(driver.Seen().Steered);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{});
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);  // the last picture stays in view

    ClickButton(Win_Main->Btn_Apply->Handle());
    EXPECT_EQ(Wallpaper(), "");
    EXPECT_EQ(StoredSettings(), SettingsBytes(pictures, "", 1));
    EXPECT_EQ(FieldText(SettingsRecord.ImageDir), pictures);
    EXPECT_EQ(FieldText(SettingsRecord.SelectedFile), "");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 6);
    EXPECT_TRUE(errors_.Shown().empty());
}

}  // namespace
