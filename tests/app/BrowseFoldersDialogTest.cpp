// The folder browse dialog: its pure rules, its use of the shell (every call,
// every block given back, each failing step) through stand-ins, and the real
// shell browser under Wine, driven from a second thread.

#include "BrowseFoldersDialog.h"
#include "BrowserDriverSupport.h"
#include "ClassRegistry.h"
#include "FormClass.h"
#include "Exception.h"
#include "Form.h"
#include "FormReader.h"
#include "TestFiles.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The shell's browser needs COM on the thread that runs it, as the program's start-up provides.
class TComEnvironment : public ::testing::Environment {
public:
    // SUCCEEDED also accepts S_FALSE, which COM returns when the thread was already initialised in
    // the same mode. That call has to be balanced by a CoUninitialize as well.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
// Initialising this variable registers the environment before main runs the tests. The framework
// takes ownership of the object, so nothing here deletes it.
const auto* const kComEnvironment = ::testing::AddGlobalTestEnvironment(new TComEnvironment);

// Reaches the protected steps and the working state.
class TProbeDialog : public TBrowseFoldersDialog {
public:
    using TBrowseFoldersDialog::TBrowseFoldersDialog;
    using TBrowseFoldersDialog::BrowseCallbackProc;

    // True when the allocator, both item lists and the name buffer are all unset. The tests ask
    // this after Execute has ended by success, cancel, failure or exception, since the dialog may
    // keep none of them between runs.
    bool HoldsNothing() const
    {
        return !ShellAllocator && !RootIdList && !ResultIdList && !NameBuffer;
    }
};

// ---------------------------------------------------------------------------
// Pure rules

// The set's byte is what a form description's Options give; member n is bit n.
TEST(BrowseFoldersDialogRules, FlagSetsPutMemberNAtBitN)
{
    struct TCase {
        TBrowseFoldersFlags flags;
        std::uint8_t byte;
    };
    // bffBrowseForComputer is bit 0 and bffReturnOnlyDirs is bit 4, giving 0x01 and 0x10. With all
    // six members present the byte is 0x3F, so the two top bits belong to no member.
    const TCase cases[] = {
        {{}, 0x00},
        {{bffBrowseForComputer}, 0x01},
        {{bffReturnOnlyDirs}, 0x10},
        {{bffStatusText, bffBrowseForPrinter}, 0x22},
        {{bffBrowseForComputer, bffBrowseForPrinter, bffDontGoBelowDomain, bffReturnsAncestors, bffReturnOnlyDirs,
          bffStatusText},
         0x3F},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.flags.Byte(), c.byte);
        EXPECT_EQ(TBrowseFoldersFlags::FromByte(c.byte), c.flags);
        // Checks the single bits as well as the whole byte: for 0x10, member 4 must be contained
        // and the other five must not.
        for (int member = 0; member < 6; ++member)
            EXPECT_EQ(c.flags.Contains(static_cast<tagTBrowseFoldersFlag>(member)), ((c.byte >> member) & 1) != 0);
    }
}

TEST(BrowseFoldersDialogRules, SetFolderTrimsBytesUpToBlankAtBothEnds)
{
    struct TCase {
        std::string assigned;
        std::string stored;
    };
    // The limit is the blank, 0x20: this byte and all below it are trimmed from the ends, so 0x7F
    // and everything from 0x80 up must stay. In the row with 0xA0 the outer tabs go, but the
    // blanks next to the 0xA0 bytes stay because trimming stops at the first byte above the limit.
    const TCase cases[] = {
        {"  C:\\Images\t ", "C:\\Images"},
        {" \t \t", ""},
        {"", ""},
        {"C:\\My  Pictures\\a b", "C:\\My  Pictures\\a b"},
        {" \tC:\\My Pictures \t ", "C:\\My Pictures"},
        {std::string("\0\x01\x1F" "C:\\x\n\r\x20", 9), "C:\\x"},
        {std::string("\0\0", 2), ""},
        {"\x7F" "C:\\x" "\x7F", "\x7F" "C:\\x" "\x7F"},
        {" \x7F ", "\x7F"},
        {"\x80" "C:\\x" "\xFF", "\x80" "C:\\x" "\xFF"},
        {"\t\xA0 C:\\x \xA0\t", "\xA0 C:\\x \xA0"},
        {"\xB1\xDB \x20", "\xB1\xDB"},
    };
    for (const TCase& c : cases) {
        TBrowseFoldersDialog dialog(nullptr);
        dialog.SetFolder(c.assigned);
        EXPECT_EQ(dialog.Folder(), c.stored) << "assigned \"" << c.assigned << "\"";
    }
}

TEST(BrowseFoldersDialogRules, RootMapsToItsShellFolder)
{
    // Plain ints allow rows for values outside the enum. The mapping has to be written out because
    // the numbers follow no common order: bfrRecycleBin, the first root, is 0x0A, while bfrDesktop
    // is 0x00.
    const std::pair<int, int> table[] = {
        {bfrRecycleBin, 0x0A}, {bfrControlPanel, 0x03}, {bfrDesktop, 0x00}, {bfrDesktopDir, 0x10},
        {bfrDrives, 0x11},     {bfrFonts, 0x14},        {bfrNetHood, 0x13}, {bfrNetwork, 0x12},
        {bfrPersonal, 0x05},   {bfrPrinters, 0x04},     {bfrPrograms, 0x02}, {bfrRecent, 0x08},
        {bfrSendTo, 0x09},     {bfrStartMenu, 0x0B},    {bfrStartUp, 0x07}, {bfrTemplates, 0x15},
        // Any other byte value, negative ones included, gives the desktop.
        {16, 0x00}, {17, 0x00}, {0x7F, 0x00}, {-1, 0x00}, {-2, 0x00}, {-128, 0x00},
    };
    for (auto [root, csidl] : table)
        EXPECT_EQ(BrowseFoldersRootCsidl(static_cast<tagTBrowseFoldersRoot>(root)), csidl) << "Root " << root;
}

TEST(BrowseFoldersDialogRules, OptionsYieldExactlyOneFlagTheFirstInOrder)
{
    struct TCase {
        TBrowseFoldersFlags options;
        UINT flags;
    };
    // The result is a single flag, chosen by rank and not by the order in which a row lists its
    // options. All six options together give 0x0002, because bffDontGoBelowDomain ranks first.
    // Bits 6 and 7, set by 0xC0, match no option and give 0.
    const TCase cases[] = {
        {{}, 0},
        {{bffReturnOnlyDirs}, 0x0001},
        {{bffReturnOnlyDirs, bffStatusText}, 0x0001},
        {{bffDontGoBelowDomain, bffStatusText}, 0x0002},
        {{bffDontGoBelowDomain, bffReturnOnlyDirs}, 0x0002},
        {{bffReturnsAncestors, bffReturnOnlyDirs, bffStatusText}, 0x0008},
        {{bffDontGoBelowDomain, bffReturnsAncestors}, 0x0002},
        {{bffStatusText}, 0x0004},
        // The two browse-for modes come after the four folder options.
        {{bffBrowseForComputer}, 0x1000},
        {{bffBrowseForPrinter}, 0x2000},
        {{bffBrowseForComputer, bffBrowseForPrinter}, 0x1000},
        {{bffBrowseForComputer, bffReturnOnlyDirs}, 0x0001},
        {{bffBrowseForPrinter, bffStatusText}, 0x0004},
        {{bffBrowseForComputer, bffBrowseForPrinter, bffDontGoBelowDomain, bffReturnsAncestors, bffReturnOnlyDirs,
          bffStatusText},
         0x0002},
        {TBrowseFoldersFlags::FromByte(0xC0), 0},  // bits of no member
    };
    // The message shows the options as a number through int, since a byte could otherwise be
    // printed as a character.
    for (const TCase& c : cases)
        EXPECT_EQ(BrowseFoldersFlagsWord(c.options), c.flags) << "Options byte " << int(c.options.Byte());
}

// The base runs a dialog through Execute(parent) with the active window; a
// dialog that does not supply that overload is never run so.
class TParentDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    bool Execute(HWND parentWnd) override
    {
        parent = parentWnd;
        return true;
    }
    // A marker that differs from the null the test expects, so a call that never arrives is
    // noticed.
    HWND parent = reinterpret_cast<HWND>(1);
};

TEST(BrowseFoldersDialogRules, CommonDialogRunsWithTheActiveWindow)
{
    TParentDialog dialog(nullptr);
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // Naming the base class is needed to reach the overload without arguments, which the
    // override's name hides. The override is still reached from there by virtual dispatch.
    EXPECT_TRUE(dialog.TCommonDialog::Execute());
    EXPECT_EQ(dialog.parent, nullptr);

    TBrowseFoldersDialog browse(nullptr);
    TCommonDialog& base = browse;
    // The browse dialog gets its owner window inside its own Execute and has no version that takes
    // a parent, so the base's version answers with an exception.
    EXPECT_THROW(base.Execute(nullptr), Exception);
}

// ---------------------------------------------------------------------------
// The component in a form description

class TBrowseTestForm : public TForm {
public:
    using TForm::TForm;
    // Set by the reader when it meets the object named Browse_Image; null until then.
    TBrowseFoldersDialog* Browse_Image = nullptr;
};

const TFormClass<TBrowseTestForm>& BrowseTestFormClass()
{
    // A local static, so the description is made once, on first use, and can be returned by
    // reference.
    static const TFormClass<TBrowseTestForm> formClass =
        TFormClass<TBrowseTestForm>("TBrowseTestForm").Field("Browse_Image", &TBrowseTestForm::Browse_Image);
    return formClass;
}

class BrowseFoldersDialogDescription : public ::testing::Test {
protected:
    BrowseFoldersDialogDescription()
    {
        // The reader is handed this registry, so the classes have to be in it before the first
        // Read. The browse dialog has its own registration call beside the one for the standard
        // classes.
        RegisterStandardClasses(registry_);
        RegisterBrowseFoldersDialogClass(registry_);
    }

    // Reads a form whose one component has the given property lines.
    void Read(const std::string& propertyLines)
    {
        const std::string text = "object BrowseTestForm: TBrowseTestForm\n"
                                 "  object Browse_Image: TBrowseFoldersDialog\n" +
                                 propertyLines +
                                 "  end\n"
                                 "end\n";
        ReadForm(form_, BrowseTestFormClass(), text, registry_);
    }

    // Declared before the form so that it outlives it: members are destroyed in reverse order.
    TClassRegistry registry_;
    TBrowseTestForm form_{nullptr};
};

TEST_F(BrowseFoldersDialogDescription, MainWindowsSettingLeavesTheRestAtInitialValues)
{
    Read("    Options = [bffReturnOnlyDirs]\n");
    TBrowseFoldersDialog* dialog = form_.Browse_Image;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Owner(), &form_);
    EXPECT_EQ(dialog->Name(), "Browse_Image");
    EXPECT_EQ(dialog->Options().Byte(), 0x10);
    EXPECT_EQ(dialog->Root(), bfrDesktop);
    EXPECT_EQ(dialog->Folder(), "");
    EXPECT_EQ(dialog->Title(), "");
    EXPECT_EQ(dialog->DisplayName(), "");
}

TEST_F(BrowseFoldersDialogDescription, SetsRootTitleFolderAndOptions)
{
    // Folder arrives as two blanks, the path and a tab (#9), and is stored as C:\Images. Title has
    // blanks at the ends as well but is kept unchanged, so the two properties are seen to be
    // treated differently.
    Read("    Folder = '  C:\\Images'#9\n"
         "    Root = bfrDrives\n"
         "    Options = [bffStatusText, bffDontGoBelowDomain]\n"
         "    Title = ' Pick  a folder '\n");
    TBrowseFoldersDialog* dialog = form_.Browse_Image;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Folder(), "C:\\Images");  // through SetFolder
    EXPECT_EQ(dialog->Root(), bfrDrives);
    EXPECT_EQ(dialog->Options(), (TBrowseFoldersFlags{bffDontGoBelowDomain, bffStatusText}));
    EXPECT_EQ(dialog->Title(), " Pick  a folder ");  // as written
}

TEST_F(BrowseFoldersDialogDescription, NamesEveryRootAndEmptyOptions)
{
    // The position in this array is the expected enum value, so a root added to the enum has to be
    // added here at the same place.
    const char* const roots[] = {
        "bfrRecycleBin", "bfrControlPanel", "bfrDesktop",  "bfrDesktopDir", "bfrDrives",    "bfrFonts",
        "bfrNetHood",    "bfrNetwork",      "bfrPersonal", "bfrPrinters",   "bfrPrograms",  "bfrRecent",
        "bfrSendTo",     "bfrStartMenu",    "bfrStartUp",  "bfrTemplates",
    };
    for (int value = 0; value < 16; ++value) {
        // Each name gets a form of its own; only the registry is shared between the passes.
        TBrowseTestForm form(nullptr);
        const std::string text = std::string("object BrowseTestForm: TBrowseTestForm\n"
                                             "  object Browse_Image: TBrowseFoldersDialog\n"
                                             "    Options = []\n"
                                             "    Root = ") +
                                 roots[value] + "\n  end\nend\n";
        ReadForm(form, BrowseTestFormClass(), text, registry_);
        EXPECT_EQ(form.Browse_Image->Root(), value) << roots[value];
        EXPECT_EQ(form.Browse_Image->Options().Byte(), 0);
    }
}

TEST_F(BrowseFoldersDialogDescription, RefusesWhatTheComponentDoesNotHave)
{
    const char* const bad[] = {
        "    DisplayName = 'x'\n",         // read only
        "    Root = bfrNowhere\n",
        "    Root = 4\n",
        "    Options = [bffReturnOnlyDirs, bffEverything]\n",
        "    Options = bffReturnOnlyDirs\n",
        "    Title = Pick\n",
        "    Folder = 3\n",
    };
    // Every row is a single property line, so the same line number, 3, is right for all of them.
    for (const char* line : bad) {
        TBrowseTestForm form(nullptr);
        const std::string text = std::string("object BrowseTestForm: TBrowseTestForm\n"
                                             "  object Browse_Image: TBrowseFoldersDialog\n") +
                                 line + "  end\nend\n";
        try {
            ReadForm(form, BrowseTestFormClass(), text, registry_);
            // Reached only when the reader threw nothing. It marks the test as failed but lets the
            // loop go on.
            ADD_FAILURE() << "accepted " << line;
        } catch (const TFormTextError& error) {
            EXPECT_EQ(error.Line(), 3) << error.what();  // the property's own line
        }
    }
}

// ---------------------------------------------------------------------------
// The shell as the component sees it: stand-ins that log every call and keep
// a ledger of every block and item list handed out, so that each one is seen
// to come back exactly once. With Real set, the browser calls go on to the
// system's own.

struct TShellStage {
    bool Real = false;               // the system's browser, folder location and path query
    // This switch and the three other Fail switches each make one step report failure. They are
    // read while Execute runs, so they must be set before it.
    bool FailGetMalloc = false;
    bool FailAlloc = false;
    bool FailFolderLocation = false;
    bool Cancel = false;             // the stand-in browser returns null
    bool FailPath = false;
    // Only compared, never used as a window: with Real off no system call receives it.
    HWND ActiveWindow = reinterpret_cast<HWND>(0x4321);  // with Real, the system's answer is used
    std::string DisplayName = "Pictures";
    // The default differs from the empty Folder of a new dialog, so a successful run can be told
    // from one that changed nothing.
    std::string Path = "C:\\Pictures";
};

// One BFFM_SETSELECTIONA message as it was sent. The text is copied because the pointer in the
// message is the sender's and need not stay valid after the call.
struct TSentSelection {
    HWND Window;
    // In this message TRUE means that the text parameter is a path and FALSE that it is an item
    // list.
    WPARAM IsPath;
    // Kept apart from Text because a null pointer is recorded there as an empty string and would
    // otherwise look the same as an empty folder.
    bool NullText;
    std::string Text;
};

struct TShellLedger {
    TShellStage Stage;
    std::vector<std::string> Calls;
    std::map<const void*, std::string> Outstanding;  // handed out, not yet given back
    std::vector<std::string> BadFrees;               // given back twice, or never handed out
    // AddRef calls less Release calls. It must be back at 0 after a run; a negative value means
    // one Release too many.
    int References = 0;
    int Releases = 0;
    const void* NameBlock = nullptr;
    const void* RootList = nullptr;
    // Starts at -1 because 0 is a real answer, the desktop, and would hide that the folder was
    // never asked for.
    int RootCsidl = -1;
    HWND RootOwner = nullptr;
    // A copy of the structure made when the browser was called. After Execute its pointers can be
    // compared as addresses but must not be followed, since the name buffer and the root list have
    // been freed by then.
    std::optional<BROWSEINFOA> SeenInfo;
    std::optional<std::string> SeenTitle;  // the title's text, when not null
    std::string ShellDisplayName;          // what the browser wrote into pszDisplayName
    std::vector<TSentSelection> Selections;
    std::vector<UINT> OtherMessages;
};

TShellLedger* gLedger = nullptr;

void Track(const void* block, const std::string& what)
{
    // A null means that nothing was handed out, as after a cancelled browse, so no return is owed
    // for it.
    if (block)
        gLedger->Outstanding[block] = what;
}

// An empty item identifier list, as a stand-in for one that the shell made.
PIDLIST_ABSOLUTE NewStandInIdList()
{
    // Comes from the COM task allocator because the dialog gives it back through Free, which ends
    // in CoTaskMemFree.
    auto* list = static_cast<PIDLIST_ABSOLUTE>(CoTaskMemAlloc(sizeof(USHORT)));
    // A size of 0 is the mark that ends an item list. With the mark at the very start the list is
    // valid and has no items, so two bytes are enough.
    list->mkid.cb = 0;
    return list;
}

// Stands in for the shell's task allocator, which under Wine is the COM task allocator.
class TCountingAllocator : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IMalloc) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        // COM asks for the result pointer to be null when the interface is not supported, which is
        // why it is cleared just before.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++gLedger->References; }
    // Only counts. The object is a global, so reaching zero does not delete it.
    ULONG STDMETHODCALLTYPE Release() override
    {
        gLedger->Calls.push_back("Release");
        ++gLedger->Releases;
        return --gLedger->References;
    }
    void* STDMETHODCALLTYPE Alloc(SIZE_T size) override
    {
        // Logged before the failure switch is looked at, so that a refused request still appears
        // in the list of calls.
        gLedger->Calls.push_back("Alloc " + std::to_string(size));
        if (gLedger->Stage.FailAlloc)
            return nullptr;
        void* block = CoTaskMemAlloc(size);
        // Remembered so that a test can check that the browser was given this very block for the
        // display name.
        gLedger->NameBlock = block;
        Track(block, "name");
        return block;
    }
    void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T size) override
    {
        // No expected list in these tests contains this entry, so a dialog that began to resize
        // its block would fail the comparison of the calls.
        gLedger->Calls.push_back("Realloc");
        return CoTaskMemRealloc(block, size);
    }
    void STDMETHODCALLTYPE Free(void* block) override
    {
        auto found = gLedger->Outstanding.find(block);
        // A second Free of the same pointer ends here too, because the first one removed its
        // entry. The pointer is noted and not passed on, so the mistake becomes a test failure
        // instead of damage to the heap. A null pointer counts as a bad free as well, since Track
        // never enters one.
        if (found == gLedger->Outstanding.end()) {
            gLedger->Calls.push_back("Free ?");
            gLedger->BadFrees.push_back("a block not handed out");
            return;
        }
        // The label has to be read before erase, which makes the iterator invalid.
        gLedger->Calls.push_back("Free " + found->second);
        gLedger->Outstanding.erase(found);
        CoTaskMemFree(block);
    }
    SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return 0; }
    int STDMETHODCALLTYPE DidAlloc(void* block) override { return gLedger->Outstanding.count(block) ? 1 : 0; }
    void STDMETHODCALLTYPE HeapMinimize() override {}
};

// One object serves all tests. It has no state of its own, as all counts are in the ledger, so it
// needs no reset between them.
TCountingAllocator gAllocator;

HRESULT WINAPI StandInGetMalloc(IMalloc** allocator)
{
    gLedger->Calls.push_back("SHGetMalloc");
    // No reference is counted on this path, so the caller owes no Release. The bad pointer makes
    // sure that a dialog which ignored the result would not go unnoticed.
    if (gLedger->Stage.FailGetMalloc) {
        *allocator = reinterpret_cast<IMalloc*>(0xBAD);  // nothing to be relied on after a failure
        return E_OUTOFMEMORY;
    }
    // SHGetMalloc passes a reference to its caller. Counting it here means that the dialog's one
    // Release brings References back to 0.
    gAllocator.AddRef();
    *allocator = &gAllocator;
    return S_OK;
}

HWND WINAPI StandInGetActiveWindow()
{
    gLedger->Calls.push_back("GetActiveWindow");
    // A made-up handle would not do as the owner of a real browser, so the system is asked when
    // Real is set. The call is logged in both cases.
    return gLedger->Stage.Real ? ::GetActiveWindow() : gLedger->Stage.ActiveWindow;
}

HRESULT WINAPI StandInGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* list)
{
    gLedger->Calls.push_back("SHGetSpecialFolderLocation");
    // Noted before the failure check, so the arguments are known even when the step is made to
    // fail.
    gLedger->RootOwner = owner;
    gLedger->RootCsidl = csidl;
    if (gLedger->Stage.FailFolderLocation) {
        *list = nullptr;
        return E_FAIL;
    }
    if (gLedger->Stage.Real) {
        HRESULT result = ::SHGetSpecialFolderLocation(owner, csidl, list);
        // Returns before the list is tracked, since a failed call leaves nothing to give back.
        if (FAILED(result))
            return result;
    } else {
        *list = NewStandInIdList();
    }
    gLedger->RootList = *list;
    // Covers both sources. A list made by the real shell is the caller's to free just like the one
    // made here, and both go back through the counting Free.
    Track(*list, "root");
    return S_OK;
}

PIDLIST_ABSOLUTE WINAPI StandInBrowseForFolder(LPBROWSEINFOA info)
{
    gLedger->Calls.push_back("SHBrowseForFolderA");
    // Taken before the browser runs, so it shows what the dialog passed in.
    gLedger->SeenInfo = *info;
    // The text is copied now, while the pointer is valid. SeenTitle without a value then means
    // that a null title was passed, which differs from an empty one.
    if (info->lpszTitle)
        gLedger->SeenTitle = info->lpszTitle;
    PIDLIST_ABSOLUTE result = nullptr;
    if (gLedger->Stage.Real) {
        // Does not return until the browser is closed. Meanwhile the browser calls the dialog's
        // callback, whose message is logged by StandInSendMessage.
        result = ::SHBrowseForFolderA(info);
        if (result)
            gLedger->ShellDisplayName = info->pszDisplayName;
    } else {
        // What the shell does: the callback hears of the set-up and of selection changes.
        HWND browser = reinterpret_cast<HWND>(0x5678);
        // This call makes the dialog send its selection, which puts SendMessageA right after
        // SHBrowseForFolderA in the log. The second call must send nothing, or the log would show
        // another SendMessageA. Both have to return 0.
        EXPECT_EQ(info->lpfn(browser, BFFM_INITIALIZED, 0, info->lParam), 0);
        EXPECT_EQ(info->lpfn(browser, BFFM_SELCHANGED, 0, info->lParam), 0);
        if (!gLedger->Stage.Cancel) {
            // Copies at most 259 characters and a terminating zero, which fits the 260 bytes that
            // the dialog allocated.
            lstrcpynA(info->pszDisplayName, gLedger->Stage.DisplayName.c_str(), MAX_PATH);
            result = NewStandInIdList();
        }
    }
    // After a cancel the result is null and Track ignores it, so the expected calls have no Free
    // result.
    Track(result, "result");
    return result;
}

BOOL WINAPI StandInGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPSTR path)
{
    gLedger->Calls.push_back("SHGetPathFromIDListA");
    if (gLedger->Stage.Real)
        return ::SHGetPathFromIDListA(list, path);
    if (gLedger->Stage.FailPath) {
        // Leaves an empty string along with FALSE, so the buffer holds no path that could be taken
        // for an answer.
        path[0] = '\0';
        return FALSE;
    }
    lstrcpynA(path, gLedger->Stage.Path.c_str(), MAX_PATH);
    return TRUE;
}

LRESULT WINAPI StandInSendMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    gLedger->Calls.push_back("SendMessageA");
    // Selections and all other messages are kept apart, so a test can require exactly one of the
    // first kind and none of the second.
    if (message == BFFM_SETSELECTIONA) {
        const char* text = reinterpret_cast<const char*>(lParam);
        gLedger->Selections.push_back({wnd, wParam, text == nullptr, text ? text : ""});
    } else {
        gLedger->OtherMessages.push_back(message);
    }
    // The real browser has to receive the message, or it would not move to the dialog's folder.
    // The made-up browser handle must not be given to the system, so 0 is returned instead.
    return gLedger->Stage.Real ? ::SendMessageA(wnd, message, wParam, lParam) : 0;
}

// The entries are matched by position and must follow the order of the members in
// TBrowseFoldersCalls.
const TBrowseFoldersCalls kStandInShell = {
    StandInGetMalloc,        StandInGetSpecialFolderLocation, StandInBrowseForFolder,
    StandInGetPathFromIDList, StandInGetActiveWindow,         StandInSendMessage,
};

// Every test of the shell's use starts with a fresh ledger and, at its end,
// requires that everything handed out came back once.
class BrowseFoldersDialogShell : public ::testing::Test {
protected:
    void SetUp() override { gLedger = &ledger_; }
    void TearDown() override
    {
        // Checks the last run of the test; earlier runs were checked by Stage. Members of a
        // derived fixture, such as its dialog, are destroyed after the ledger pointer is cleared,
        // so a dialog must not still have anything to free by then.
        ExpectAllGivenBack();
        gLedger = nullptr;
    }

    // A fresh ledger for the next Execute, with the given stage.
    void Stage(const TShellStage& stage)
    {
        // Has to come before the reset, which would wipe out the evidence of a block left over
        // from the previous run.
        ExpectAllGivenBack();
        // Assigned in place, so gLedger goes on pointing at the right object.
        ledger_ = TShellLedger{};
        ledger_.Stage = stage;
    }

    void ExpectAllGivenBack()
    {
        // Three separate checks: blocks never returned, blocks returned twice or unknown, and the
        // balance of allocator references. One kind of mistake cannot cancel out another.
        EXPECT_TRUE(ledger_.Outstanding.empty()) << ledger_.Outstanding.size() << " block(s) not given back";
        EXPECT_TRUE(ledger_.BadFrees.empty()) << ledger_.BadFrees.size() << " bad Free call(s)";
        EXPECT_EQ(ledger_.References, 0);
    }

    TShellLedger ledger_;
    TReplacedCalls<TBrowseFoldersCalls> standIns_{kStandInShell};
};

TEST_F(BrowseFoldersDialogShell, ConfirmedBrowseMakesEachCallAndGivesBackEverything)
{
    TProbeDialog dialog(nullptr);
    dialog.SetRoot(bfrDrives);
    dialog.SetTitle("Choose the image folder");
    dialog.SetFolder("C:\\Windows");
    TShellStage stage;
    // Neither answer is clean at the ends, and both are expected back character for character.
    stage.DisplayName = "  Odd name ";
    stage.Path = " \tC:\\Odd name \t";
    Stage(stage);

    ASSERT_TRUE(dialog.Execute());

    // The display name buffer is taken before the root and the result, and the frees run the other
    // way round. Release closes the list, as the allocator is needed for the frees before it.
    const std::vector<std::string> calls = {
        "SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
        "SendMessageA", "SHGetPathFromIDListA", "Free result", "Free root", "Free name", "Release",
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
    // The browser must start from the very list that the folder location gave, not from a copy of
    // it.
    EXPECT_EQ(info.pidlRoot, ledger_.RootList);
    EXPECT_EQ(info.pszDisplayName, ledger_.NameBlock);
    EXPECT_EQ(ledger_.SeenTitle, "Choose the image folder");
    EXPECT_EQ(info.ulFlags, UINT(BIF_RETURNONLYFSDIRS));
    EXPECT_NE(info.lpfn, nullptr);
    // The callback has no other way to reach the dialog, as the later test that calls it directly
    // also shows.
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
    // Takes a small function that sets one switch. Path and DisplayName differ from the defaults,
    // so values from this run can be told from those of the successful run before it.
    auto stageWith = [](auto set) {
        TShellStage stage;
        stage.DisplayName = "Elsewhere";
        stage.Path = "C:\\Elsewhere";
        set(stage);
        return stage;
    };
    // The further the failing step, the longer the tail of returns: a refused allocation needs
    // only Release, a cancel frees root and name, and a failed path query frees the result as
    // well.
    const TCase cases[] = {
        {"SHGetMalloc fails", stageWith([](TShellStage& s) { s.FailGetMalloc = true; }), {"SHGetMalloc"}, false, "Pictures"},
        {"Alloc returns null", stageWith([](TShellStage& s) { s.FailAlloc = true; }),
         {"SHGetMalloc", "Alloc 260", "Release"}, false, "Pictures"},
        {"SHGetSpecialFolderLocation fails", stageWith([](TShellStage& s) { s.FailFolderLocation = true; }),
         {"SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "Free name", "Release"},
         false, "Pictures"},
        {"the user cancels", stageWith([](TShellStage& s) { s.Cancel = true; }),
         {"SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
          "SendMessageA", "Free root", "Free name", "Release"},
         true, "Pictures"},
        // A confirmed item without a file-system path (a computer, a printer, a
        // virtual folder) is no folder to hand back; its display name, read
        // before the path query, is taken all the same.
        {"SHGetPathFromIDListA fails", stageWith([](TShellStage& s) { s.FailPath = true; }),
         {"SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
          "SendMessageA", "SHGetPathFromIDListA", "Free result", "Free root", "Free name", "Release"},
         true, "Elsewhere"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.step);
        TProbeDialog dialog(nullptr);
        dialog.SetTitle(" ");
        dialog.SetRoot(bfrPersonal);
        dialog.SetOptions({bffStatusText});
        Stage(TShellStage{});
        ASSERT_TRUE(dialog.Execute());  // gives DisplayName a value to keep

        // The first Execute filled the ledger; without this reset its calls would come before the
        // expected ones.
        Stage(c.stage);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(ledger_.Calls, c.calls);
        EXPECT_EQ(ledger_.SeenInfo.has_value(), c.browserShown);
        // Only the row in which SHGetMalloc fails has no allocator to release.
        EXPECT_EQ(ledger_.Releases, c.stage.FailGetMalloc ? 0 : 1);
        EXPECT_TRUE(dialog.HoldsNothing());
        EXPECT_EQ(dialog.Folder(), "C:\\Pictures");
        // Pictures where the old name is kept, Elsewhere where the item was confirmed but has no
        // path.
        EXPECT_EQ(dialog.DisplayName(), c.displayName);
        EXPECT_EQ(dialog.Title(), " ");
        EXPECT_EQ(dialog.Root(), bfrPersonal);
        EXPECT_EQ(dialog.Options(), TBrowseFoldersFlags{bffStatusText});
        ExpectAllGivenBack();
    }
}

TEST_F(BrowseFoldersDialogShell, PassesTitleOptionsAndRootAsSet)
{
    struct TCase {
        std::string title;
        std::optional<std::string> passed;  // nullopt: no title
        TBrowseFoldersFlags options;
        UINT flags;
        int root;
        int csidl;
    };
    // The second row has no options and so passes the flag value 0. The roots 16 and -1 have no
    // folder of their own and give 0x00.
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
        // The pointer is checked apart from the text, so a missing title and an empty one cannot
        // be confused.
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
    // The first run ended with C:\Pictures in Folder, and this run is told to open there although
    // its own answer is C:\Second.
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Text, "C:\\Pictures");
    EXPECT_EQ(dialog.Folder(), "C:\\Second");

    // After a cancelled browse the next one opens where that one was told to.
    TShellStage cancel;
    cancel.Cancel = true;
    Stage(cancel);
    EXPECT_FALSE(dialog.Execute());
    // Run twice on purpose: the second cancelled browse shows that the first one left Folder
    // alone.
    Stage(cancel);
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
    // The return value is 0 for handled and ignored messages alike, so it proves little by itself.
    // What counts is that the ledger has no selection until BFFM_INITIALIZED comes.
    for (UINT message : {0u, UINT(BFFM_SELCHANGED), UINT(BFFM_VALIDATEFAILEDA), UINT(BFFM_VALIDATEFAILEDW), 1126u})
        EXPECT_EQ(TProbeDialog::BrowseCallbackProc(browser, message, 0, data), 0);
    EXPECT_TRUE(ledger_.Selections.empty());
    EXPECT_EQ(TProbeDialog::BrowseCallbackProc(browser, BFFM_INITIALIZED, 0, data), 0);
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    EXPECT_EQ(ledger_.Selections[0].Text, "C:\\Images");
    EXPECT_TRUE(ledger_.OtherMessages.empty());
}

// ---------------------------------------------------------------------------
// The real shell browser under Wine, driven from a second thread.

// Two folders to browse to, with blanks inside their names.
class BrowseFoldersDialogBrowser : public BrowseFoldersDialogShell {
protected:
    void SetUp() override
    {
        BrowseFoldersDialogShell::SetUp();
        for (const char* name : {kNameA, kNameB})
            std::filesystem::create_directory(temp_ / name);
        // The folders are made before this point because GetLongPathNameA works only on paths that
        // exist.
        pathA_ = LongPath(temp_ / kNameA);
        pathB_ = LongPath(temp_ / kNameB);
        TShellStage real;
        real.Real = true;
        Stage(real);
    }

    // Gives the long form of a path. The temporary folder may be named in the short 8.3 form, and
    // a plain comparison with the path from the shell would then fail for the same folder. If the
    // call fails, the buffer normally still holds its initial empty string.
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
        // The dialog must pass on exactly what the browser wrote. Only after that is the text
        // itself checked, against the two forms it can have.
        EXPECT_EQ(dialog_.DisplayName(), ledger_.ShellDisplayName);
        EXPECT_TRUE(ledger_.ShellDisplayName == name || ledger_.ShellDisplayName == path)
            << "the browser gave \"" << ledger_.ShellDisplayName << "\"";
    }

    // Called between two browses of one test, so that the calls and selections looked at
    // afterwards belong to the second browse alone.
    void StageReal()
    {
        TShellStage real;
        real.Real = true;
        Stage(real);
    }

    static constexpr const char* kNameA = "Velmora Browse A";
    // Two blanks in a row inside the name, where kNameA has single ones, so shortening inner
    // blanks anywhere on the way would change the path.
    static constexpr const char* kNameB = "Velmora  Browse B";
    TTempFolder temp_;
    std::string pathA_;
    std::string pathB_;
    // Kept for the whole test, so a second Execute starts with the folder and name the first one
    // left.
    TProbeDialog dialog_{nullptr};
};

TEST_F(BrowseFoldersDialogBrowser, ConfirmedBrowseGivesPathAndDisplayName)
{
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // Has to exist before Execute, which blocks this thread until the browser is closed.
    TBrowserDriver driver({"", pathA_, kNameA, true});
    // Stored and checked later, so that a browser that was never found or steered is reported
    // first, as the real cause of a failed browse.
    const bool confirmed = dialog_.Execute();
    const TBrowserSeen& seen = driver.Seen();
    ASSERT_TRUE(seen.Found);
    ASSERT_TRUE(seen.Steered);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog_.Folder(), pathA_);
    ExpectDisplayName(kNameA, pathA_);
    EXPECT_TRUE(dialog_.HoldsNothing());
    const std::vector<std::string> calls = {
        "SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
        "SendMessageA", "SHGetPathFromIDListA", "Free result", "Free root", "Free name", "Release",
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
    // Remembered instead of written out, because its form depends on the browser that gave it.
    const std::string nameA = dialog_.DisplayName();

    StageReal();
    // The driver goes to the second folder and then cancels. The browser thus had a different
    // selection when it closed, and the dialog must still keep the first folder.
    TBrowserDriver cancel({"", pathB_, kNameB, false});
    EXPECT_FALSE(dialog_.Execute());
    EXPECT_TRUE(cancel.Seen().Steered);
    EXPECT_EQ(dialog_.Folder(), pathA_);
    EXPECT_EQ(dialog_.DisplayName(), nameA);
    EXPECT_TRUE(dialog_.HoldsNothing());
    // Nothing was chosen, so there is neither a path query nor a result to free; root, name and
    // allocator still go back.
    const std::vector<std::string> calls = {
        "SHGetMalloc", "Alloc 260", "GetActiveWindow", "SHGetSpecialFolderLocation", "SHBrowseForFolderA",
        "SendMessageA", "Free root", "Free name", "Release",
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
    // This time the driver is also told which folder to expect open, the one confirmed in the
    // first browse.
    TBrowserDriver second({kNameA, pathB_, kNameB, true});
    ASSERT_TRUE(dialog_.Execute());
    const TBrowserSeen& seen = second.Seen();
    EXPECT_TRUE(seen.OpenedOnFolder);
    ASSERT_TRUE(seen.Steered);
    ASSERT_EQ(ledger_.Selections.size(), 1u);
    // The first browse sent an empty text; this one sends the path it returned.
    EXPECT_EQ(ledger_.Selections[0].Text, pathA_);
    EXPECT_EQ(dialog_.Folder(), pathB_);
    ExpectDisplayName(kNameB, pathB_);
}

TEST_F(BrowseFoldersDialogBrowser, TitleOfOneBlankIsShown)
{
    dialog_.SetTitle(" ");
    // With no folder to go to, the driver only has to find the browser and close it, so Found is
    // checked but not Steered.
    TBrowserDriver driver({"", "", "", false});
    EXPECT_FALSE(dialog_.Execute());
    const TBrowserSeen& seen = driver.Seen();
    ASSERT_TRUE(seen.Found);
    // The ledger shows what the dialog passed on, and the driver what appeared in the browser's
    // window. Both are needed to know that a lone blank is not treated as no title.
    EXPECT_EQ(ledger_.SeenTitle, " ");
    EXPECT_TRUE(seen.TitleShown);
    EXPECT_EQ(seen.TitleText, " ");
}

TEST_F(BrowseFoldersDialogBrowser, ActiveWindowOwnsTheBrowser)
{
    // Made on the test's own thread, because GetActiveWindow reports only windows of the calling
    // thread.
    HWND owner = CreateWindowExA(0, "STATIC", "Velmora owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    // Without this the later comparisons would say nothing about the dialog, only that the window
    // had not become active.
    ASSERT_EQ(GetActiveWindow(), owner);

    TBrowserDriver driver({"", "", "", false});
    EXPECT_FALSE(dialog_.Execute());
    const TBrowserSeen& seen = driver.Seen();
    ASSERT_TRUE(seen.Found);
    ASSERT_TRUE(ledger_.SeenInfo);
    EXPECT_EQ(ledger_.SeenInfo->hwndOwner, owner);
    // The same window must go to the folder location and to the browser; the dialog asks for it
    // once.
    EXPECT_EQ(ledger_.RootOwner, owner);
    EXPECT_EQ(seen.Owner, owner);
    // Other tests require that the thread has no active window, so this one must not outlive the
    // test.
    DestroyWindow(owner);
}

}  // namespace
