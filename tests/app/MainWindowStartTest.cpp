// The main window's start-up from the settings file: the first start, the
// window hidden through start-up and the loop's beginning, the random pick,
// the stored folder and image that are gone, a settings file that another
// program holds and a system without a timer to give.
#include "AppTitle.h"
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
#include <cstdlib>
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

TEST_F(MainWindow, FirstStartWithoutSettingsListsTheStartDirectoryAndArmsTheTimer)
{
    WriteSolidBitmap(start_ / "b.bmp", 4, 4, 0x00FF00);
    WriteSolidBitmap(start_ / "A.bmp", 4, 4, 0xFF0000);
    Start();

    EXPECT_EQ(Wallpaper(), kUntouched);
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A.bmp", "b.bmp"}));
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), "");
    EXPECT_TRUE(Win_Main->Check_Random->Checked());
    EXPECT_TRUE(Win_Main->Check_AutoClose->Checked());
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), "");
    EXPECT_TRUE(Win_Main->Timer_Close->Enabled());
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
    EXPECT_EQ(Win_Main->Timer_Close->Interval(), 30000u);
    EXPECT_FALSE(StartupPending);
    EXPECT_FALSE(IsWindowVisible(Win_Main->Handle()));
    EXPECT_FALSE(FileExists(start_ / "Velmora.cfg"));
    EXPECT_TRUE(errors_.Shown().empty());
}

// Runs once the message loop is going: notes whether the main window shows
// there, then ends the loop.
bool shownInTheLoop = true;

void CALLBACK NoteTheWindowAndEndTheLoop(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    shownInTheLoop = IsWindowVisible(Win_Main->Handle()) != FALSE;
    Application->Terminate();
}

TEST_F(MainWindow, TheWindowStaysHiddenThroughStartUpAndWhenTheMessageLoopBegins)
{
    WriteSolidBitmap(start_ / "here.bmp", 8, 8, 0x445566);
    // As a new application object has it: the loop shows the main window
    // unless start-up has said otherwise.
    Application->SetShowMainForm(true);
    Start();
    EXPECT_FALSE(Application->ShowMainForm());
    EXPECT_FALSE(IsWindowVisible(Win_Main->Handle()));

    shownInTheLoop = true;
    ASSERT_TRUE(SetTimer(nullptr, 0, 50, NoteTheWindowAndEndTheLoop));
    Application->Run();
    EXPECT_FALSE(shownInTheLoop) << "the message loop showed the main window";
    EXPECT_FALSE(IsWindowVisible(Win_Main->Handle()));
    EXPECT_TRUE(errors_.Shown().empty());
}

TEST_F(MainWindow, RandomPickMakesOneOfTheStoredFoldersBitmapsTheWallpaperAndSelectsIt)
{
    for (const char* name : {"one.bmp", "two.bmp", "three.bmp"})
        WriteSolidBitmap(pictures_ / name, 8, 8, 0x336699);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, pictures + "\\two.bmp", 1);
    const Bytes before = StoredSettings();
    const std::string desktopBefore = DesktopWallpaperSetting();
    Start();

    const std::set<std::string> candidates{pictures + "\\one.bmp", pictures + "\\two.bmp", pictures + "\\three.bmp"};
    EXPECT_EQ(candidates.count(Wallpaper()), 1u) << Wallpaper();
    EXPECT_EQ(DesktopWallpaperSetting(), desktopBefore) << "the stand-in took the call";
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), Wallpaper());
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), pictures);
    EXPECT_EQ(StoredSettings(), before);  // the pick is not recorded
    EXPECT_EQ(FieldText(SettingsRecord.SelectedFile), pictures + "\\two.bmp");
    EXPECT_FALSE(Win_Main->Image_View->Bitmap().Empty());  // the pick is previewed
    EXPECT_TRUE(errors_.Shown().empty());
}

TEST_F(MainWindow, RandomPickFromOneBitmapAlwaysTakesIt)
{
    WriteSolidBitmap(pictures_ / "only.bmp", 8, 8, 0x123456);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, "", 2);  // any non-zero byte is on
    Start();
    EXPECT_EQ(Wallpaper(), pictures + "\\only.bmp");
    EXPECT_TRUE(Win_Main->Check_Random->Checked());
}

TEST_F(MainWindow, RandomSwitchOnWithAFolderWithoutBitmapsSelectsTheStoredImage)
{
    // The stored image lies in another folder, so that selecting it shows.
    WriteSolidBitmap(start_ / "kept.bmp", 8, 8, 0x123456);
    WriteWholeFile(pictures_ / "notes.txt", Bytes{'x'});
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, startDir_ + "\\kept.bmp", 255);
    Start();
    EXPECT_TRUE(Win_Main->Check_Random->Checked()) << "255 reads as on";
    EXPECT_EQ(Wallpaper(), kUntouched);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), startDir_ + "\\kept.bmp");
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 8);
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), pictures);
    EXPECT_TRUE(errors_.Shown().empty());
}

TEST_F(MainWindow, RandomSwitchOnWithAFolderWithoutBitmapsAndAStoredImageThatIsGoneIsReportedOnce)
{
    WriteSolidBitmap(start_ / "here.bmp", 8, 8, 0x123456);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, pictures + "\\gone.bmp", 1);
    Start();
    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(errors_.Shown()[0].Caption, kApplicationTitle);
    EXPECT_NE(errors_.Shown()[0].Text.find("not"), std::string::npos) << errors_.Shown()[0].Text;
    EXPECT_TRUE(Win_Main->Check_Random->Checked());
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), pictures);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), "");
    EXPECT_EQ(Wallpaper(), kUntouched);
    EXPECT_FALSE(StartupPending);
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
}

TEST_F(MainWindow, RandomSwitchOffSelectsTheStoredImageAndLeavesTheWallpaper)
{
    WriteSolidBitmap(pictures_ / "a.bmp", 8, 8, 0x111111);
    WriteSolidBitmap(pictures_ / "b.bmp", 8, 8, 0x222222);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, pictures + "\\b.bmp", 0);
    Start();
    EXPECT_FALSE(Win_Main->Check_Random->Checked());
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), pictures + "\\b.bmp");
    EXPECT_EQ(Wallpaper(), kUntouched);
    EXPECT_FALSE(Win_Main->Image_View->Bitmap().Empty());
}

TEST_F(MainWindow, AnEmptyStoredFolderPicksFromTheStartDirectory)
{
    WriteSolidBitmap(start_ / "here.bmp", 8, 8, 0x445566);
    WriteSettings("", "", 1);
    Start();
    EXPECT_EQ(Wallpaper(), startDir_ + "\\here.bmp");
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), "");
}

TEST_F(MainWindow, ADeletedStoredFolderIsReportedOnceAndStartUpGoesOn)
{
    WriteSolidBitmap(start_ / "here.bmp", 8, 8, 0x445566);
    const std::string gone = CanonicalFolder(pictures_.Path()) + "\\gone";
    WriteSettings(gone, gone + "\\x.bmp", 0);  // off: the form's default is on
    Start();
    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(errors_.Shown()[0].Caption, kApplicationTitle);
    EXPECT_FALSE(errors_.Shown()[0].Text.empty());
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), gone);
    EXPECT_FALSE(Win_Main->Check_Random->Checked());
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
    EXPECT_EQ(Wallpaper(), kUntouched);
    EXPECT_FALSE(StartupPending);
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
}

TEST_F(MainWindow, ADeletedStoredImageIsReportedOnceAndTheListShowsItsFolder)
{
    WriteSolidBitmap(pictures_ / "still.bmp", 8, 8, 0x445566);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, pictures + "\\deleted.bmp", 0);
    Start();
    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), pictures);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), "");
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
}

// A stored folder that the list cannot enter, whatever its length: one box,
// the list stays in the start directory with its bitmaps, and Apply stores
// the list's folder. From 254 characters "folder\*.bmp" no longer fits the
// system's path limit; at 260 and more the folder cannot even be entered.
TEST_F(MainWindow, AStoredFolderTheListCannotReadLeavesTheListInTheStartDirectory)
{
    WriteSolidBitmap(start_ / "here.bmp", 8, 8, 0x445566);
    for (const std::size_t length : {std::size_t{256}, std::size_t{258}, std::size_t{300}}) {
        SCOPED_TRACE("a stored folder of " + std::to_string(length) + " characters");
        const TLongFolder stored(CanonicalFolder(pictures_.Path()), length);
        WriteSettings(stored.Path(), stored.Path() + "\\a.bmp", 0);
        const std::size_t before = errors_.Shown().size();
        Start();
        ASSERT_EQ(errors_.Shown().size(), before + 1);
        EXPECT_EQ(errors_.Shown().back().Text.rfind(SystemErrorMessage(ERROR_FILENAME_EXCED_RANGE), 0), 0u)
            << errors_.Shown().back().Text;
        EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), stored.Path());
        EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
        EXPECT_EQ(ListEntries(), std::vector<std::string>{"here.bmp"});

        Win_Main->FileList_BG->SetFileName("here.bmp");
        ClickButton(Win_Main->Btn_Apply->Handle());
        EXPECT_EQ(Wallpaper(), startDir_ + "\\here.bmp");
        EXPECT_EQ(FieldText(SettingsRecord.ImageDir), startDir_);
        EXPECT_EQ(FieldText(SettingsRecord.SelectedFile), startDir_ + "\\here.bmp");
        EXPECT_EQ(errors_.Shown().size(), before + 1);

        delete Win_Main;
        Win_Main = nullptr;
        StartupPending = true;
        ASSERT_TRUE(SetCurrentDirectoryA(start_.Path().c_str()));
    }
}

// Started in a folder "\u03A9s" beside a folder "Os": a look-alike spelling of
// the start folder would read the other folder's settings and overwrite them.
// The settings are read from nowhere, each save says why it cannot be made,
// and the other folder's file keeps every byte.
TEST_F(MainWindow, AStartFolderTheCodePageCannotSpellTouchesNoOtherFoldersSettings)
{
    const std::wstring start = AnsiToWide(CanonicalFolder(pictures_.Path())) + L"\\\u03A9s";
    if (AnsiName(start).Exact)
        GTEST_SKIP() << "the code page spells the start folder exactly";
    const std::string other = CanonicalFolder(pictures_.Path()) + "\\Os";
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(start.c_str(), nullptr));
    WriteSolidBitmap(other + "\\other.bmp", 8, 8, 0x112233);
    ASSERT_TRUE(CopyFileW(AnsiToWide(other + "\\other.bmp").c_str(), (start + L"\\here.bmp").c_str(), TRUE));
    const Bytes othersSettings = SettingsBytes(other, other + "\\other.bmp", 1);
    WriteWholeFile(other + "\\Velmora.cfg", othersSettings);
    ASSERT_TRUE(SetCurrentDirectoryW(start.c_str()));

    Start();
    EXPECT_FALSE(StartDirExact);
    EXPECT_TRUE(errors_.Shown().empty());
    EXPECT_EQ(Wallpaper(), kUntouched);  // the other folder's random switch was not read
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), "");
    EXPECT_TRUE(Win_Main->Check_Random->Checked());
    EXPECT_EQ(ListEntries(), std::vector<std::string>{"here.bmp"});

    ClickButton(Win_Main->Check_Random->Handle());
    Win_Main->FileList_BG->SetFileName(other + "\\other.bmp");
    ClickButton(Win_Main->Btn_Apply->Handle());
    EXPECT_EQ(errors_.Shown().size(), 2u);
    for (const TErrorCapture::TShown& shown : errors_.Shown())
        EXPECT_NE(shown.Text.find("code page cannot spell"), std::string::npos) << shown.Text;
    EXPECT_EQ(ReadWholeFile(other + "\\Velmora.cfg"), othersSettings);
    EXPECT_EQ(GetFileAttributesW((start + L"\\Velmora.cfg").c_str()), INVALID_FILE_ATTRIBUTES);
    SetCurrentDirectoryA(start_.Path().c_str());
}

// Korean names under the Korean code page (the ctest entry
// app_MainWindowStartTest_cp949), which spells them exactly: a Korean start
// folder's settings naming a Korean folder and picture are read, restored and
// saved again byte for byte.
TEST_F(MainWindow, KoreanFoldersAndPicturesAreExactUnderTheKoreanCodePage)
{
    if (const char* expected = std::getenv("VELMORA_EXPECT_ACP")) {
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    if (GetACP() != 949)
        GTEST_SKIP() << "needs the Korean ANSI code page";
    const std::string start = start_ / "\xBB\xE7\xC1\xF8";                                                  // 사진
    const std::string pictures = CanonicalFolder(pictures_.Path()) + "\\\xB9\xD9\xC5\xC1\xC8\xAD\xB8\xE9";  // 바탕화면
    const std::string picture = pictures + "\\\xB3\xEB\xC0\xBB.bmp";  // 노을.bmp
    ASSERT_TRUE(CreateDirectoryA(start.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(pictures.c_str(), nullptr));
    WriteSolidBitmap(picture, 8, 8, 0x336699);
    const Bytes settings = SettingsBytes(pictures, picture, 0);
    WriteWholeFile(start + "\\Velmora.cfg", settings);
    ASSERT_TRUE(SetCurrentDirectoryA(start.c_str()));

    Start();
    EXPECT_TRUE(StartDirExact);
    EXPECT_EQ(StartDir, CanonicalFolder(start));
    EXPECT_TRUE(errors_.Shown().empty());
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), pictures);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), picture);
    EXPECT_EQ(Win_Main->Image_View->Bitmap().Width(), 8);
    ClickButton(Win_Main->Btn_Apply->Handle());
    EXPECT_TRUE(errors_.Shown().empty());
    EXPECT_EQ(Wallpaper(), picture);
    EXPECT_EQ(ReadWholeFile(start + "\\Velmora.cfg"), settings);
    SetCurrentDirectoryA(start_.Path().c_str());
}

UINT_PTR WINAPI NoTimerToGive(HWND, UINT_PTR, UINT, TIMERPROC)
{
    return 0;
}

// The system has no timer to give while this lives, or until Restore.
class TNoTimers {
public:
    TNoTimers()
    {
        TTimerCalls calls;
        calls.SetTimer = NoTimerToGive;
        replaced_.emplace(calls);
    }
    void Restore() { replaced_.reset(); }

private:
    std::optional<TReplacedCalls<TTimerCalls>> replaced_;
};

TEST_F(MainWindow, WithoutATimerToGiveStartUpReportsItAndGoesOnAndTheSwitchTriesAgain)
{
    WriteSolidBitmap(pictures_ / "a.bmp", 8, 8, 0x111111);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, pictures + "\\a.bmp", 0);
    TNoTimers noTimers;
    Start();

    ASSERT_EQ(errors_.Shown().size(), 1u);
    EXPECT_EQ(errors_.Shown()[0].Text, "Not enough timers available.");
    ASSERT_NE(Win_Main, nullptr);
    EXPECT_EQ(Application->MainForm(), Win_Main);
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), pictures + "\\a.bmp");  // restored before
    EXPECT_FALSE(StartupPending);
    EXPECT_TRUE(Win_Main->Check_AutoClose->Checked());
    EXPECT_TRUE(Win_Main->Timer_Close->Enabled());
    EXPECT_FALSE(Win_Main->Timer_Close->Counting());

    // Cleared and set again while the system still has none: tried, reported again.
    ClickButton(Win_Main->Check_AutoClose->Handle());
    ClickButton(Win_Main->Check_AutoClose->Handle());
    EXPECT_EQ(errors_.Shown().size(), 2u);
    EXPECT_TRUE(Win_Main->Check_AutoClose->Checked());
    EXPECT_FALSE(Win_Main->Timer_Close->Counting());

    // Once the system has one again, clearing and setting the switch starts the count.
    noTimers.Restore();
    ClickButton(Win_Main->Check_AutoClose->Handle());
    ClickButton(Win_Main->Check_AutoClose->Handle());
    EXPECT_EQ(errors_.Shown().size(), 2u);
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
}

TEST_F(MainWindow, ASettingsFileThatAnotherProgramHoldsIsSkippedAtStartWithoutAWord)
{
    WriteSolidBitmap(start_ / "here.bmp", 8, 8, 0x445566);
    WriteSolidBitmap(pictures_ / "a.bmp", 8, 8, 0x111111);
    const std::string pictures = CanonicalFolder(pictures_.Path());
    WriteSettings(pictures, pictures + "\\a.bmp", 0);
    const Bytes before = StoredSettings();
    HANDLE holder = CreateFileA((start_ / "Velmora.cfg").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Start();
    CloseHandle(holder);

    EXPECT_TRUE(errors_.Shown().empty());
    EXPECT_EQ(Win_Main->Panel_ImageDir->Caption(), "");
    EXPECT_TRUE(Win_Main->Check_Random->Checked());
    EXPECT_EQ(Win_Main->FileList_BG->Directory(), startDir_);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{"here.bmp"});
    EXPECT_EQ(Win_Main->FileList_BG->FileName(), "");
    EXPECT_EQ(Wallpaper(), kUntouched);
    EXPECT_TRUE(Win_Main->Timer_Close->Counting());
    EXPECT_EQ(StoredSettings(), before);
}

}  // namespace
