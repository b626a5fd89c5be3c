#pragma once
// The shell as the folder browse dialog sees it, for its tests: stand-ins
// that log every call and keep a ledger of every block and item list handed
// out, so that each one is seen to come back exactly once. With Real set, the
// browser calls go on to the system's own. The stand-ins are in place while a
// BrowseFoldersDialogShell test runs.

#include "BrowseFoldersDialog.h"
#include "PlatformCalls.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Reaches the protected steps and the working state.
class TProbeDialog : public TBrowseFoldersDialog {
public:
    using TBrowseFoldersDialog::BrowseCallbackProc;
    using TBrowseFoldersDialog::TBrowseFoldersDialog;

    bool HoldsNothing() const { return !ShellAllocator && !RootIdList && !ResultIdList && !NameBuffer; }
};

struct TShellStage {
    bool Real = false;  // the system's browser, folder location and path query
    bool FailGetMalloc = false;
    bool FailAlloc = false;
    bool FailFolderLocation = false;
    bool Cancel = false;  // the stand-in browser returns null
    bool FailPath = false;
    HWND ActiveWindow = reinterpret_cast<HWND>(0x4321);  // with Real, the system's answer is used
    std::string DisplayName = "Pictures";
    std::string Path = "C:\\Pictures";
};

struct TSentSelection {
    HWND Window;
    WPARAM IsPath;
    bool NullText;
    std::string Text;
};

struct TShellLedger {
    TShellStage Stage;
    std::vector<std::string> Calls;
    std::map<const void*, std::string> Outstanding;  // handed out, not yet given back
    std::vector<std::string> BadFrees;               // given back twice, or never handed out
    int References = 0;
    int Releases = 0;
    const void* NameBlock = nullptr;
    const void* RootList = nullptr;
    int RootCsidl = -1;
    HWND RootOwner = nullptr;
    std::optional<BROWSEINFOA> SeenInfo;
    std::optional<std::string> SeenTitle;  // the title's text, when not null
    std::string ShellDisplayName;          // what the browser wrote into pszDisplayName
    std::vector<TSentSelection> Selections;
    std::vector<UINT> OtherMessages;
};

// The ledger of the test that runs now.
extern TShellLedger* gLedger;

// The stand-ins for every shell call of the dialog.
extern const TBrowseFoldersCalls kStandInShell;

// Every test of the shell's use starts with a fresh ledger and, at its end,
// requires that everything handed out came back once.
class BrowseFoldersDialogShell : public ::testing::Test {
protected:
    void SetUp() override { gLedger = &ledger_; }
    void TearDown() override
    {
        ExpectAllGivenBack();
        gLedger = nullptr;
    }

    // A fresh ledger for the next Execute, with the given stage.
    void Stage(const TShellStage& stage)
    {
        ExpectAllGivenBack();
        ledger_ = TShellLedger{};
        ledger_.Stage = stage;
    }

    void ExpectAllGivenBack()
    {
        EXPECT_TRUE(ledger_.Outstanding.empty()) << ledger_.Outstanding.size() << " block(s) not given back";
        EXPECT_TRUE(ledger_.BadFrees.empty()) << ledger_.BadFrees.size() << " bad Free call(s)";
        EXPECT_EQ(ledger_.References, 0);
    }

    TShellLedger ledger_;
    TReplacedCalls<TBrowseFoldersCalls> standIns_{kStandInShell};
};
