// The folder browse dialog's use of the shell through stand-ins: every call,
// every block given back, each failing step.

#include "BrowseFoldersDialog.h"
#include "BrowseFoldersShellSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Runs the dialog's Execute against a scripted shell and then compares the log of calls, the
// arguments and the memory given back with what is expected. A test sets up a stage, which decides
// what the shell answers, passes it to Stage and then calls Execute; the ledger afterwards
// describes that one run. Stage therefore has to come before each Execute whose calls are to be
// looked at alone. The function here takes the place of the path query in the last test and
// throws, so that Execute is left by an exception while it still holds everything.
BOOL WINAPI PathQueryOutOfMemory(PCIDLIST_ABSOLUTE, LPWSTR)
{
    throw std::bad_alloc();
}

TEST_F(BrowseFoldersDialogShell, ConfirmedBrowseMakesEachCallAndGivesBackEverything)
{
    TProbeDialog dialog(nullptr);
    dialog.SetRoot(bfrDrives);
    dialog.SetTitle("Choose the image folder");
    dialog.SetFolder("C:\\Windows");
    TShellStage stage;
    // Blanks and tabs at the ends of both answers would disappear if the results went through the
    // trimming that SetFolder does.
    stage.DisplayName = "  Odd name ";
    stage.Path = " \tC:\\Odd name \t";
    Stage(stage);

    ASSERT_TRUE(dialog.Execute());

    // The blocks go back in the reverse of the order they were taken: result, root, name. The
    // allocator is released last because the three Free calls go through it.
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
    EXPECT_EQ(ledger_.Releases, 1);
    EXPECT_TRUE(dialog.HoldsNothing());

    // What the folder location and the browser were given.
    EXPECT_EQ(ledger_.RootCsidl, 0x11);
    EXPECT_EQ(ledger_.RootOwner, stage.ActiveWindow);
    ASSERT_TRUE(ledger_.SeenInfo);
    const BROWSEINFOA& info = *ledger_.SeenInfo;
    EXPECT_EQ(info.hwndOwner, stage.ActiveWindow);
    EXPECT_EQ(info.pidlRoot, ledger_.RootList);
    // The browser writes the display name into the 260-byte block from the allocator, which is
    // MAX_PATH characters.
    EXPECT_EQ(info.pszDisplayName, ledger_.NameBlock);
    EXPECT_EQ(ledger_.SeenTitle, "Choose the image folder");
    // The test sets no options, so this is the flag for the value a new dialog starts with.
    EXPECT_EQ(info.ulFlags, UINT(BIF_RETURNONLYFSDIRS));
    EXPECT_NE(info.lpfn, nullptr);
    // The callback receives this value back as its data and finds the dialog through it, so it
    // must be the dialog's own address.
    EXPECT_EQ(info.lParam, reinterpret_cast<LPARAM>(&dialog));

    // The selection was sent once, at set-up, with Folder's characters.
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Window, reinterpret_cast<HWND>(0x5678));
    EXPECT_EQ(ledger_.Selections[0].IsPath, WPARAM(TRUE));
    EXPECT_EQ(ledger_.Selections[0].Text, "C:\\Windows");
    EXPECT_TRUE(ledger_.OtherMessages.empty());

    // The results as the shell gave them: the path is not trimmed.
    EXPECT_EQ(dialog.Folder(), " \tC:\\Odd name \t");
    EXPECT_EQ(dialog.DisplayName(), "  Odd name ");
    EXPECT_EQ(dialog.Root(), bfrDrives);
    EXPECT_EQ(dialog.Title(), "Choose the image folder");
    EXPECT_EQ(dialog.Options(), TBrowseFoldersFlags{bffReturnOnlyDirs});
}

TEST_F(BrowseFoldersDialogShell, EachFailingStepGivesBackWhatItTookAndChangesNothing)
{
    struct TCase {
        const char* step;
        TShellStage stage;
        std::vector<std::string> calls;
        bool browserShown;
        const char* displayName;  // the one taken before the path query, or the one kept
    };
    // Builds a stage that differs from the default in one switch. The names are changed to
    // Elsewhere so that a result taken by mistake cannot look like the one kept from the earlier
    // run.
    auto stageWith = [](auto set) {
        TShellStage stage;
        stage.DisplayName = "Elsewhere";
        stage.Path = "C:\\Elsewhere";
        set(stage);
        return stage;
    };
    // Each list stops at the failing step and then gives back only what had been taken by then.
    // When Alloc fails there is no name to free, so Release follows at once; when the folder
    // location fails, the name goes back but no root does.
    const TCase cases[] = {
        {"SHGetMalloc fails",
         stageWith([](TShellStage& s) { s.FailGetMalloc = true; }),
         {"SHGetMalloc"},
         false,
         "Pictures"},
        {"Alloc returns null",
         stageWith([](TShellStage& s) { s.FailAlloc = true; }),
         {"SHGetMalloc", "Alloc 260", "Release"},
         false,
         "Pictures"},
        {"SHGetSpecialFolderLocation fails",
         stageWith([](TShellStage& s) { s.FailFolderLocation = true; }),
         {"SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "Free name", "Release"},
         false,
         "Pictures"},
        {"the user cancels",
         stageWith([](TShellStage& s) { s.Cancel = true; }),
         {"SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
          "SendMessageA", "Free root", "Free name", "Release"},
         true,
         "Pictures"},
        // A confirmed item without a file-system path (a computer, a printer, a
        // virtual folder) is no folder to hand back; its display name, read
        // before the path query, is taken all the same.
        {"SHGetPathFromIDListW fails",
         stageWith([](TShellStage& s) { s.FailPath = true; }),
         {"SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
          "SendMessageA", "SHGetPathFromIDListW", "Free result", "Free root", "Free name", "Release"},
         true,
         "Elsewhere"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.step);
        TProbeDialog dialog(nullptr);
        dialog.SetTitle(" ");
        dialog.SetRoot(bfrPersonal);
        dialog.SetOptions({bffStatusText});
        Stage(TShellStage{});
        ASSERT_TRUE(dialog.Execute());  // gives DisplayName a value to keep

        // Starts the log afresh, so the lists below do not include the calls of the successful run
        // above.
        Stage(c.stage);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(ledger_.Calls, c.calls);
        EXPECT_EQ(ledger_.SeenInfo.has_value(), c.browserShown);
        // A failed SHGetMalloc hands over no reference, so there is nothing to release; every
        // other row owes exactly one.
        EXPECT_EQ(ledger_.Releases, c.stage.FailGetMalloc ? 0 : 1);
        EXPECT_TRUE(dialog.HoldsNothing());
        // Holds in all rows, also when the path query fails after the user confirmed. In that case
        // only DisplayName moves on, to Elsewhere.
        EXPECT_EQ(dialog.Folder(), "C:\\Pictures");
        EXPECT_EQ(dialog.DisplayName(), c.displayName);
        EXPECT_EQ(dialog.Title(), " ");
        EXPECT_EQ(dialog.Root(), bfrPersonal);
        EXPECT_EQ(dialog.Options(), TBrowseFoldersFlags{bffStatusText});
        // Checked inside the loop so that a failure is reported under the name of the step.
        ExpectAllGivenBack();
    }
}

TEST_F(BrowseFoldersDialogShell, PassesTitleOptionsAndRootAsSet)
{
    // The root is an int because two rows use 16 and -1, which name no root and must end up at
    // folder 0x00.
    struct TCase {
        std::string title;
        std::optional<std::string> passed;  // nullopt: no title
        TBrowseFoldersFlags options;
        UINT flags;
        int root;
        int csidl;
    };
    // Only the empty title is left out; a single blank or tab is passed on. The options show that
    // one flag is chosen: bffDontGoBelowDomain with bffStatusText gives 0x0002, not 0x0006.
    const TCase cases[] = {
        {"", std::nullopt, {bffReturnOnlyDirs}, 0x0001, bfrDesktop, 0x00},
        {" ", " ", {}, 0, bfrDrives, 0x11},
        {"\t", "\t", {bffDontGoBelowDomain, bffStatusText}, 0x0002, bfrRecycleBin, 0x0A},
        {"Pick one", "Pick one", {bffReturnOnlyDirs, bffStatusText}, 0x0001, 16, 0x00},
        {"  Pick  ", "  Pick  ", {bffBrowseForPrinter}, 0x2000, -1, 0x00},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("title \"" + c.title + "\"");
        TBrowseFoldersDialog dialog(nullptr);
        dialog.SetTitle(c.title);
        dialog.SetOptions(c.options);
        dialog.SetRoot(static_cast<tagTBrowseFoldersRoot>(c.root));
        Stage(TShellStage{});
        ASSERT_TRUE(dialog.Execute());
        ASSERT_TRUE(ledger_.SeenInfo);
        EXPECT_EQ(ledger_.SeenInfo->lpszTitle != nullptr, c.passed.has_value());
        EXPECT_EQ(ledger_.SeenTitle, c.passed);
        EXPECT_EQ(ledger_.SeenInfo->ulFlags, c.flags);
        EXPECT_EQ(ledger_.RootCsidl, c.csidl);
        EXPECT_EQ(dialog.Title(), c.title);  // stored as set, untrimmed
    }
}

TEST_F(BrowseFoldersDialogShell, AFreshDialogBrowsesFoldersFromTheDesktopWithoutATitle)
{
    TProbeDialog dialog(nullptr);
    Stage(TShellStage{});
    ASSERT_TRUE(dialog.Execute());
    ASSERT_TRUE(ledger_.SeenInfo);
    EXPECT_EQ(ledger_.SeenInfo->lpszTitle, nullptr);
    EXPECT_EQ(ledger_.SeenInfo->ulFlags, UINT{BIF_RETURNONLYFSDIRS});
    EXPECT_EQ(ledger_.RootCsidl, CSIDL_DESKTOP);
    EXPECT_TRUE(dialog.HoldsNothing());
}

TEST_F(BrowseFoldersDialogShell, TellsTheBrowserOnceWhichFolderToShow)
{
    // The same dialog is used for all the runs below, because what is tested is how Folder carries
    // over from one Execute to the next.
    TBrowseFoldersDialog dialog(nullptr);

    // An empty Folder is sent as an empty text, never as null.
    Stage(TShellStage{});
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_FALSE(ledger_.Selections[0].NullText);
    EXPECT_EQ(ledger_.Selections[0].Text, "");

    // The next browser opens on the folder just confirmed; each Execute gives back its own result once.
    TShellStage second;
    second.Path = "C:\\Second";
    Stage(second);
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Text, "C:\\Pictures");
    EXPECT_EQ(dialog.Folder(), "C:\\Second");

    // After a cancelled browse the next one opens where that one was told to.
    TShellStage cancel;
    cancel.Cancel = true;
    Stage(cancel);
    EXPECT_FALSE(dialog.Execute());
    Stage(cancel);
    // Had the first cancelled run changed Folder, this second one would send something other than
    // C:\Second.
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Text, "C:\\Second");
}

TEST_F(BrowseFoldersDialogShell, CallbackIgnoresEveryOtherMessage)
{
    TProbeDialog dialog(nullptr);
    dialog.SetFolder("C:\\Images");
    const LPARAM data = reinterpret_cast<LPARAM>(&dialog);
    HWND browser = reinterpret_cast<HWND>(0x5678);
    // The callback is called directly, without a browser. It returns 0 for each message, handled
    // or not, so the empty selection list is what shows that these were ignored.
    for (UINT message : {0u, UINT(BFFM_SELCHANGED), UINT(BFFM_VALIDATEFAILEDA), UINT(BFFM_VALIDATEFAILEDW), 1126u})
        EXPECT_EQ(TProbeDialog::BrowseCallbackProc(browser, message, 0, data), 0);
    EXPECT_TRUE(ledger_.Selections.empty());
    EXPECT_EQ(TProbeDialog::BrowseCallbackProc(browser, BFFM_INITIALIZED, 0, data), 0);
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Text, "C:\\Images");
    EXPECT_TRUE(ledger_.OtherMessages.empty());
}

TEST_F(BrowseFoldersDialogShell, RunningOutOfMemoryWhileBrowsingStillGivesBackEverything)
{
    // A copy of the usual table with one entry exchanged, so every other step still succeeds and
    // is logged.
    TBrowseFoldersCalls outOfMemory = kStandInShell;
    outOfMemory.SHGetPathFromIDListW = PathQueryOutOfMemory;  // as if taking the names ran out of memory
    const TReplacedCalls<TBrowseFoldersCalls> replaced(outOfMemory);
    TProbeDialog dialog(nullptr);
    Stage(TShellStage{});

    // The exception must reach the caller, and the blocks must be given back while it passes
    // through Execute.
    EXPECT_THROW(dialog.Execute(), std::bad_alloc);

    // The path query is not in the list because the throwing function logs nothing. The three Free
    // calls and the Release come in the same order as after a normal run.
    const std::vector<std::string> calls = {
        "SHGetMalloc",        "Alloc 260",    "GetActiveWindow", "SHGetSpecialFolderLocation",
        "SHBrowseForFolderA", "SendMessageA", "Free result",     "Free root",
        "Free name",          "Release",
    };
    EXPECT_EQ(ledger_.Calls, calls);
    EXPECT_TRUE(dialog.HoldsNothing());
    EXPECT_EQ(dialog.Folder(), "");
}

}  // namespace
