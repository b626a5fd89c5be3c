// The folder browse dialog with the real shell browser under Wine, driven
// from a second thread.

#include "BrowseFoldersDialog.h"
#include "BrowseFoldersShellSupport.h"
#include "BrowserDriverSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The shell's browser needs COM on the thread that runs it, as the program's start-up provides.
class TComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
const auto* const kComEnvironment = ::testing::AddGlobalTestEnvironment(new TComEnvironment);

// Two folders to browse to, with blanks inside their names.
class BrowseFoldersDialogBrowser : public BrowseFoldersDialogShell {
protected:
    void SetUp() override
    {
        BrowseFoldersDialogShell::SetUp();
        for (const char* name : {kNameA, kNameB})
            std::filesystem::create_directory(temp_ / name);
        pathA_ = LongPath(temp_ / kNameA);
        pathB_ = LongPath(temp_ / kNameB);
        TShellStage real;
        real.Real = true;
        Stage(real);
    }

    static std::string LongPath(const std::string& path)
    {
        char longPath[MAX_PATH] = "";
        GetLongPathNameA(path.c_str(), longPath, MAX_PATH);
        return longPath;
    }

    // Windows' browser writes the item's display name (the folder's own name);
    // Wine's writes the item's path there. The component hands on what it got.
    void ExpectDisplayName(const std::string& name, const std::string& path)
    {
        EXPECT_EQ(dialog_.DisplayName(), ledger_.ShellDisplayName);
        EXPECT_TRUE(ledger_.ShellDisplayName == name || ledger_.ShellDisplayName == path)
            << "the browser gave \"" << ledger_.ShellDisplayName << "\"";
    }

    void StageReal()
    {
        TShellStage real;
        real.Real = true;
        Stage(real);
    }

    static constexpr const char* kNameA = "Velmora Browse A";
    static constexpr const char* kNameB = "Velmora  Browse B";
    TTempFolder temp_;
    std::string pathA_;
    std::string pathB_;
    TProbeDialog dialog_{nullptr};
};

TEST_F(BrowseFoldersDialogBrowser, ConfirmedBrowseGivesPathAndDisplayName)
{
    ASSERT_EQ(GetActiveWindow(), nullptr);
    TBrowserDriver driver({"", pathA_, kNameA, true});
    const bool confirmed = dialog_.Execute();
    const TBrowserSeen& seen = driver.Seen();
    ASSERT_TRUE(seen.Found);
    ASSERT_TRUE(seen.Steered);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog_.Folder(), pathA_);
    ExpectDisplayName(kNameA, pathA_);
    EXPECT_TRUE(dialog_.HoldsNothing());
    const std::vector<std::string> calls = {
        "SHGetMalloc",
        "Alloc 260",
        "GetActiveWindow",
        "SHGetSpecialFolderLocation",
        "SHBrowseForFolderA",
        "SendMessageA",
        "SHGetPathFromIDListW",
        "Free result",
        "Free root",
        "Free name",
        "Release",
    };
    EXPECT_EQ(ledger_.Calls, calls);

    // No active window: the browser has no owner.
    ASSERT_TRUE(ledger_.SeenInfo);
    EXPECT_EQ(ledger_.SeenInfo->hwndOwner, nullptr);
    EXPECT_EQ(seen.Owner, nullptr);
    // No title: none passed, none shown.
    EXPECT_EQ(ledger_.SeenInfo->lpszTitle, nullptr);
    EXPECT_FALSE(seen.TitleShown);
    // The component told the real browser once, with an empty text.
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_FALSE(ledger_.Selections[0].NullText);
    EXPECT_EQ(ledger_.Selections[0].Text, "");
}

TEST_F(BrowseFoldersDialogBrowser, CancelLeavesFolderAndDisplayName)
{
    TBrowserDriver first({"", pathA_, kNameA, true});
    ASSERT_TRUE(dialog_.Execute());
    ASSERT_TRUE(first.Seen().Steered);
    const std::string nameA = dialog_.DisplayName();

    StageReal();
    TBrowserDriver cancel({"", pathB_, kNameB, false});
    EXPECT_FALSE(dialog_.Execute());
    EXPECT_TRUE(cancel.Seen().Steered);
    EXPECT_EQ(dialog_.Folder(), pathA_);
    EXPECT_EQ(dialog_.DisplayName(), nameA);
    EXPECT_TRUE(dialog_.HoldsNothing());
    const std::vector<std::string> calls = {
        "SHGetMalloc",
        "Alloc 260",
        "GetActiveWindow",
        "SHGetSpecialFolderLocation",
        "SHBrowseForFolderA",
        "SendMessageA",
        "Free root",
        "Free name",
        "Release",
    };
    EXPECT_EQ(ledger_.Calls, calls);
}

TEST_F(BrowseFoldersDialogBrowser, SecondBrowseOpensOnTheFirstOnesFolder)
{
    TBrowserDriver first({"", pathA_, kNameA, true});
    ASSERT_TRUE(dialog_.Execute());
    ASSERT_TRUE(first.Seen().Steered);
    ASSERT_EQ(dialog_.Folder(), pathA_);

    StageReal();
    TBrowserDriver second({kNameA, pathB_, kNameB, true});
    ASSERT_TRUE(dialog_.Execute());
    const TBrowserSeen& seen = second.Seen();
    EXPECT_TRUE(seen.OpenedOnFolder);
    ASSERT_TRUE(seen.Steered);
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Text, pathA_);
    EXPECT_EQ(dialog_.Folder(), pathB_);
    ExpectDisplayName(kNameB, pathB_);
}

// The browser's tree holds each folder as it was when the tree read it; the
// shared temporary folder changes whenever another program of the session
// makes or removes a file there. A folder chosen after such a change is still
// chosen, as a person would choose it in the tree.
TEST_F(BrowseFoldersDialogBrowser, AFolderIsChosenAfterTheTemporaryFolderChanged)
{
    TBrowserDriver first({"", pathA_, kNameA, true});
    ASSERT_TRUE(dialog_.Execute());
    ASSERT_TRUE(first.Seen().Steered);

    StageReal();
    TBrowserDriver second({kNameA, pathB_, kNameB, true}, [] {
        // Past the two seconds in which a folder's times are kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        const std::filesystem::path other =
            std::filesystem::temp_directory_path() / ("velmora-browse-other-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directory(other);
        std::filesystem::remove(other);
    });
    ASSERT_TRUE(dialog_.Execute());
    ASSERT_TRUE(second.Seen().Steered);
    EXPECT_EQ(dialog_.Folder(), pathB_);
}

TEST_F(BrowseFoldersDialogBrowser, TitleOfOneBlankIsShown)
{
    dialog_.SetTitle(" ");
    TBrowserDriver driver({"", "", "", false});
    EXPECT_FALSE(dialog_.Execute());
    const TBrowserSeen& seen = driver.Seen();
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(ledger_.SeenTitle, " ");
    EXPECT_TRUE(seen.TitleShown);
    EXPECT_EQ(seen.TitleText, " ");
}

TEST_F(BrowseFoldersDialogBrowser, ActiveWindowOwnsTheBrowser)
{
    HWND owner = CreateWindowExA(0, "STATIC", "Velmora owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    ASSERT_EQ(GetActiveWindow(), owner);

    TBrowserDriver driver({"", "", "", false});
    EXPECT_FALSE(dialog_.Execute());
    const TBrowserSeen& seen = driver.Seen();
    ASSERT_TRUE(seen.Found);
    ASSERT_TRUE(ledger_.SeenInfo);
    EXPECT_EQ(ledger_.SeenInfo->hwndOwner, owner);
    EXPECT_EQ(ledger_.RootOwner, owner);
    EXPECT_EQ(seen.Owner, owner);
    DestroyWindow(owner);
}

}  // namespace
