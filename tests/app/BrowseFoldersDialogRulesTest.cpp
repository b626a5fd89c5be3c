// The folder browse dialog's pure rules (the option set, the trimmed folder,
// the root's shell folder, the one shell flag) and the component in a form
// description.

#include "BrowseFoldersDialog.h"
#include "Exception.h"
#include "forms/ClassRegistry.h"
#include "forms/Form.h"
#include "forms/FormClass.h"
#include "forms/FormReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Pure rules

// The set's byte is what a form description's Options give; member n is bit n.
TEST(BrowseFoldersDialogRules, FlagSetsPutMemberNAtBitN)
{
    // Each row is read both ways: the set must give the byte, and FromByte of the byte must give
    // an equal set. A change to the enum's order breaks both directions, because a member's bit is
    // its position.
    struct TCase {
        TBrowseFoldersFlags flags;
        std::uint8_t byte;
    };
    // The row with bffStatusText and bffBrowseForPrinter gives 0x22, which is bits 1 and 5, though
    // the two are written in the opposite order. The last row holds all six members and so fills
    // bits 0 to 5, 0x3F.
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
        // All six positions are asked for in each row, so absent members are checked as well as
        // present ones. For 0x22 only members 1 and 5 may answer true.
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
    // Bytes 0x00 to 0x20 go from both ends, while blanks between other characters stay. The rows
    // with 0x80, 0xA0, 0xB1 and 0xFF need an unsigned comparison: as signed chars these bytes are
    // negative and would be trimmed too. Rows that start with a zero byte pass an explicit length,
    // since a plain literal would end there. The literals are split after a hex escape because the
    // following C is itself a hex digit and would be read as part of the escape.
    const TCase cases[] = {
        {"  C:\\Images\t ", "C:\\Images"},
        {" \t \t", ""},
        {"", ""},
        {"C:\\My  Pictures\\a b", "C:\\My  Pictures\\a b"},
        {" \tC:\\My Pictures \t ", "C:\\My Pictures"},
        {std::string("\0\x01\x1F"
                     "C:\\x\n\r\x20",
                     9),
         "C:\\x"},
        {std::string("\0\0", 2), ""},
        {"\x7F"
         "C:\\x"
         "\x7F",
         "\x7F"
         "C:\\x"
         "\x7F"},
        {" \x7F ", "\x7F"},
        {"\x80"
         "C:\\x"
         "\xFF",
         "\x80"
         "C:\\x"
         "\xFF"},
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
    // The left column is int rather than the enum so that the last six rows can hold values that
    // name no root. Those rows pin the fallback: an unknown value maps to 0x00, the same result as
    // bfrDesktop.
    const std::pair<int, int> table[] = {
        {bfrRecycleBin, 0x0A},
        {bfrControlPanel, 0x03},
        {bfrDesktop, 0x00},
        {bfrDesktopDir, 0x10},
        {bfrDrives, 0x11},
        {bfrFonts, 0x14},
        {bfrNetHood, 0x13},
        {bfrNetwork, 0x12},
        {bfrPersonal, 0x05},
        {bfrPrinters, 0x04},
        {bfrPrograms, 0x02},
        {bfrRecent, 0x08},
        {bfrSendTo, 0x09},
        {bfrStartMenu, 0x0B},
        {bfrStartUp, 0x07},
        {bfrTemplates, 0x15},
        // Any other byte value, negative ones included, gives the desktop.
        {16, 0x00},
        {17, 0x00},
        {0x7F, 0x00},
        {-1, 0x00},
        {-2, 0x00},
        {-128, 0x00},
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
    // Taken together the rows fix a ranking: bffDontGoBelowDomain, bffReturnsAncestors,
    // bffReturnOnlyDirs, then bffStatusText. The flags are never combined: bffReturnsAncestors
    // with bffReturnOnlyDirs and bffStatusText gives 0x0008 alone, not 0x000D.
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
    // The byte is converted to int for the message because a character-sized value would be
    // streamed as a character instead of a number.
    for (const TCase& c : cases)
        EXPECT_EQ(BrowseFoldersFlagsWord(c.options), c.flags) << "Options byte " << int(c.options.Byte());
}

// The base runs a dialog through Execute(parent) with the active window; a
// dialog that does not supply that overload is never run so.
class TParentDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    // Keeps the window it was handed and reports success, so the test can see both that the base
    // forwarded the call and with which argument.
    bool Execute(HWND parentWnd) override
    {
        parent = parentWnd;
        return true;
    }
    // Starts at a value that is not null. The test expects null afterwards, and a null start would
    // let it pass even if this overload had never run.
    HWND parent = reinterpret_cast<HWND>(1);
};

TEST(BrowseFoldersDialogRules, CommonDialogRunsWithTheActiveWindow)
{
    TParentDialog dialog(nullptr);
    // The null expected below is only right while this thread has no active window, so that is
    // settled first.
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // The call is qualified because the Execute(HWND) declared in TParentDialog hides the base's
    // overload without arguments. Inside the base the virtual call still lands in TParentDialog.
    EXPECT_TRUE(dialog.TCommonDialog::Execute());
    EXPECT_EQ(dialog.parent, nullptr);

    TBrowseFoldersDialog browse(nullptr);
    // Going through a base reference picks the overload with a parent whatever names the derived
    // class hides. TBrowseFoldersDialog does not supply that overload, so the call has to throw.
    TCommonDialog& base = browse;
    EXPECT_THROW(base.Execute(nullptr), Exception);
}


// ---------------------------------------------------------------------------
// The component in a form description

class TBrowseTestForm : public TForm {
public:
    using TForm::TForm;
    // Filled in by the form reader through the Field entry of the same name. It starts null so
    // that a test can tell whether the reader reached it.
    TBrowseFoldersDialog* Browse_Image = nullptr;
};

const TFormClass<TBrowseTestForm>& BrowseTestFormClass()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid for every form read with it.
    static const TFormClass<TBrowseTestForm> formClass =
        TFormClass<TBrowseTestForm>("TBrowseTestForm").Field("Browse_Image", &TBrowseTestForm::Browse_Image);
    return formClass;
}

// Holds a registry and one empty form for each test. Both registrations happen in the constructor,
// before a test body can call Read, because the reader is given this registry to work with. form_
// is declared after registry_ and is therefore destroyed first.
class BrowseFoldersDialogDescription : public ::testing::Test {
protected:
    BrowseFoldersDialogDescription()
    {
        RegisterStandardClasses(registry_);
        RegisterBrowseFoldersDialogClass(registry_);
    }

    // Reads a form whose one component has the given property lines.
    void Read(const std::string& propertyLines)
    {
        // The property lines are put in as they are, so each must bring its own newline; otherwise
        // it would run into the closing end.
        const std::string text = "object BrowseTestForm: TBrowseTestForm\n"
                                 "  object Browse_Image: TBrowseFoldersDialog\n" +
                                 propertyLines +
                                 "  end\n"
                                 "end\n";
        ReadForm(form_, BrowseTestFormClass(), text, registry_);
    }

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
    // bffReturnOnlyDirs is member 4, hence 1 << 4 = 0x10. The checks after this one cover
    // properties the text does not mention.
    EXPECT_EQ(dialog->Options().Byte(), 0x10);
    EXPECT_EQ(dialog->Root(), bfrDesktop);
    EXPECT_EQ(dialog->Folder(), "");
    EXPECT_EQ(dialog->Title(), "");
    EXPECT_EQ(dialog->DisplayName(), "");
}

TEST_F(BrowseFoldersDialogDescription, SetsRootTitleFolderAndOptions)
{
    // The #9 adds a tab after the quoted part, so Folder has something to trim at both ends.
    // Options are listed in the reverse of the enum's order to show that the order does not matter
    // in a set.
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
    // The order has to be that of the enum, since the index of a name is compared with the value
    // that Root gives.
    const char* const roots[] = {
        "bfrRecycleBin", "bfrControlPanel", "bfrDesktop",  "bfrDesktopDir", "bfrDrives",   "bfrFonts",
        "bfrNetHood",    "bfrNetwork",      "bfrPersonal", "bfrPrinters",   "bfrPrograms", "bfrRecent",
        "bfrSendTo",     "bfrStartMenu",    "bfrStartUp",  "bfrTemplates",
    };
    for (int value = 0; value < 16; ++value) {
        // A new form for each name keeps one pass from seeing the component or the root left by
        // the one before.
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
    // Besides the read-only property, the rows cover an unknown root name, a number where a name
    // is needed, an unknown set member, a set without brackets, and a string property given a bare
    // word or a number.
    const char* const bad[] = {
        "    DisplayName = 'x'\n",  // read only
        "    Root = bfrNowhere\n",           "    Root = 4\n",     "    Options = [bffReturnOnlyDirs, bffEverything]\n",
        "    Options = bffReturnOnlyDirs\n", "    Title = Pick\n", "    Folder = 3\n",
    };
    for (const char* line : bad) {
        TBrowseTestForm form(nullptr);
        const std::string text = std::string("object BrowseTestForm: TBrowseTestForm\n"
                                             "  object Browse_Image: TBrowseFoldersDialog\n") +
                                 line + "  end\nend\n";
        try {
            ReadForm(form, BrowseTestFormClass(), text, registry_);
            // Reports the accepted line without leaving the test, so the remaining rows are still
            // tried.
            ADD_FAILURE() << "accepted " << line;
        } catch (const TFormTextError& error) {
            EXPECT_EQ(error.Line(), 3) << error.what();  // the property's own line
        }
    }
}


}  // namespace
