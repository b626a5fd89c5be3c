#include "controls/FileListBox.h"

#include "Exception.h"
#include "FormTestSupport.h"
#include "LongFolderSupport.h"
#include "SystemError.h"
#include "TestFiles.h"
#include "TestParentSupport.h"
#include "application/Application.h"
#include "base/Graphics.h"
#include "base/TextConversion.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

void MakeFile(const std::string& path, DWORD attributes = 0)
{
    WriteWholeFile(path, {'B', 'M'});
    if (attributes) {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
    }
}

void MakeFolder(const std::string& path)
{
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
}

std::vector<std::string> Entries(TFileListBox& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Items().Count(); ++i)
        names.push_back(list.Items()[i]);
    return names;
}

// The order in which the system's own sorting list box puts the names.
std::vector<std::string> SortedBySystemListBox(const std::vector<std::string>& names)
{
    HWND box = CreateWindowExA(0, "LISTBOX", "", LBS_SORT | LBS_HASSTRINGS, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    for (const std::string& name : names)
        SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    std::vector<std::string> sorted;
    const int count = static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[MAX_PATH] = {};
        SendMessageA(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        sorted.push_back(text);
    }
    DestroyWindow(box);
    return sorted;
}

class FileListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startDirectory_ = CurrentDirectory();
        for (const char* name : {"b.bmp", "A.bmp", "c.BMP"})
            MakeFile(folder_ / name);
        MakeFolder(folder_ / "Sub");
        for (const char* name : {"Inner.bmp", "inner2.bmp"})
            MakeFile(folder_ / ("Sub\\" + std::string(name)));
        MakeFolder(other_.Path() + "\\Pics");
        for (const char* name : {"one.bmp", "Two.bmp"})
            MakeFile(other_.Path() + "\\Pics\\" + name);
        ASSERT_TRUE(SetCurrentDirectoryA(folder_.Path().c_str()));
    }
    void TearDown() override
    {
        delete list_;  // before the folders go
        SetCurrentDirectoryA(startDirectory_.c_str());
    }

    // A list in a shown window, made in the current directory; counts OnChange.
    TFileListBox& List()
    {
        if (!list_) {
            list_ = new TFileListBox(nullptr);
            list_->SetParent(&parent_);
            list_->SetBounds(10, 10, 290, 245);
            list_->SetMask("*.bmp");
            list_->OnChange = [this](TComponent* sender) {
                EXPECT_EQ(sender, list_);
                ++changes_;
            };
        }
        return *list_;
    }
    // OnChange count since the last call.
    int Changes()
    {
        const int count = changes_;
        changes_ = 0;
        return count;
    }

    TTempFolder folder_;
    TTempFolder other_;
    std::string startDirectory_;
    TTestParent parent_;
    TFileListBox* list_ = nullptr;
    int changes_ = 0;
};

TEST_F(FileListBoxTest, ListsPlainMatchingFilesSortedAsTheSystemListBoxSortsThem)
{
    const std::vector<std::string> names = {"b.bmp",  "A.bmp", "c.BMP",  "a-b.bmp", "ab.bmp", "a_c.bmp",     "Zeta.Bmp",
                                            "10.bmp", "9.bmp", "~y.bmp", "x y.bmp", "B2.bmp", "readonly.bmp"};
    for (const std::string& name : names)
        if (!FileExists(folder_ / name))
            MakeFile(folder_ / name);
    SetFileAttributesA((folder_ / "readonly.bmp").c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFile(folder_ / "hidden.bmp", FILE_ATTRIBUTE_HIDDEN);
    MakeFile(folder_ / "system.bmp", FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(folder_ / "folder.bmp");
    MakeFile(folder_ / "notes.txt");
    MakeFile(folder_ / "bmp");

    EXPECT_EQ(List().Directory(), folder_.Path());
    EXPECT_EQ(Changes(), 0);  // nothing read before the window is needed
    EXPECT_EQ(Entries(List()), SortedBySystemListBox(names));
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().ItemIndex(), -1);
    EXPECT_EQ(List().FileName(), "");
    EXPECT_EQ(SendMessageW(List().Handle(), LB_GETITEMHEIGHT, 0, 0), 16);
    EXPECT_EQ(SendMessageW(List().Handle(), LB_GETCOUNT, 0, 0), static_cast<LRESULT>(names.size()));
    EXPECT_THROW(List().Items()[static_cast<int>(names.size())], Exception);
}

// Korean file names, as Korean users have them, under the Korean ANSI code
// page (the ctest entry ui_FileListBoxTest_cp949): listed in the system list
// box's order, selected by name, and told apart where two names differ only
// in a trail byte that is an ASCII letter of the other case (81 63 and 81 43).
TEST_F(FileListBoxTest, KoreanFileNamesAreListedAndSelectedUnderTheKoreanCodePage)
{
    if (const char* expected = std::getenv("VELMORA_EXPECT_ACP")) {
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    if (GetACP() != 949)
        GTEST_SKIP() << "needs the Korean ANSI code page";
    std::vector<std::string> names = {"b.bmp", "A.bmp", "c.BMP"};  // made by SetUp
    for (const wchar_t* wide :
         {L"\uBC14\uB2E4.bmp", L"\uC0B0.BMP", L"\uB178\uC744 \uC0AC\uC9C4.bmp", L"\uAC37.bmp", L"\uAC05.bmp"}) {
        const std::string name = WideToAnsi(wide);
        ASSERT_EQ(AnsiToWide(name), wide) << "the name has no Korean code page bytes";
        MakeFile(folder_ / name);
        names.push_back(name);
    }
    EXPECT_EQ(Entries(List()), SortedBySystemListBox(names));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        List().SetFileName(name);
        EXPECT_EQ(List().FileName(), folder_ / name);
        EXPECT_TRUE(FileExists(List().FileName()));
    }
}

// A file made by its name as the system names it, holding that name in UTF-8.
void MakeFileNamed(const std::string& folder, const std::wstring& name)
{
    const std::wstring path = AnsiToWide(folder) + L"\\" + name;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string content = WideToUtf8(name);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

// What the program's own opens find at an ANSI path: the name of the file
// that they reach (its content), or nothing when they reach none.
std::optional<std::wstring> FileReachedBy(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    char content[MAX_PATH] = {};
    DWORD read = 0;
    ReadFile(file, content, sizeof content - 1, &read, nullptr);
    CloseHandle(file);
    return Utf8ToWide(std::string(content, read));
}

// Names that the code page cannot spell exactly beside names that their
// look-alikes would give (under code page 1252 an Omega is taken for an O, a
// Hangul syllable for nothing at all): each entry is told apart from every
// other, and its full path reaches its own file or none, never another.
TEST_F(FileListBoxTest, ANameTheCodePageCannotSpellIsToldApartAndNamesNoOtherFile)
{
    const std::vector<std::wstring> names = {L"\u03A9mega.bmp", L"Omega.bmp", L"\uC0AC\uC9C4.bmp", L"\u0101b.bmp",
                                             L"ab.bmp"};
    TTempFolder folder;
    for (const std::wstring& name : names)
        MakeFileNamed(folder.Path(), name);
    List().SetFileName(folder.Path());

    const std::vector<std::string> entries = Entries(List());
    ASSERT_EQ(entries.size(), 5u);
    for (int i = 0; i < List().Items().Count(); ++i) {
        SCOPED_TRACE(entries[static_cast<size_t>(i)]);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(entries[static_cast<size_t>(i)], entries[static_cast<size_t>(j)]) << "two entries alike";
        // The row shows the entry's own text.
        wchar_t shown[MAX_PATH] = {};
        SendMessageW(List().Handle(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(shown));
        EXPECT_EQ(shown, AnsiToWide(entries[static_cast<size_t>(i)]));

        SendMessageW(List().Handle(), LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        const std::optional<std::wstring> reached = FileReachedBy(List().FileName());
        if (reached) {
            const TAnsiName spelt = AnsiName(*reached);
            EXPECT_TRUE(spelt.Exact);
            EXPECT_EQ(spelt.Text, entries[static_cast<size_t>(i)]) << "the entry reaches another file";
        } else {
            EXPECT_NE(entries[static_cast<size_t>(i)].find('?'), std::string::npos) << "an exact name reaches nothing";
        }
    }
    if (GetACP() == 1252) {
        EXPECT_EQ(entries, (std::vector<std::string>{"??.bmp", "?b.bmp", "?mega.bmp", "ab.bmp", "Omega.bmp"}));
        // Chosen by name: the system's invalid-name error, and nothing changes.
        List().SetFileName("Omega.bmp");
        Changes();
        for (const std::string& name : {std::string("?mega.bmp"), folder / "?mega.bmp"}) {
            try {
                List().SetFileName(name);
                ADD_FAILURE() << "no error raised for " << name;
            } catch (const Exception& error) {
                EXPECT_EQ(error.what(), SystemErrorMessage(ERROR_INVALID_NAME));
            }
            EXPECT_EQ(List().FileName(), folder / "Omega.bmp");
            EXPECT_EQ(Changes(), 0);
        }
    }
    SetCurrentDirectoryA(folder_.Path().c_str());
}

// A current directory that the code page cannot spell: spelt with '?', and a
// path resolved against it is refused rather than taken for a look-alike.
TEST_F(FileListBoxTest, ACurrentDirectoryTheCodePageCannotSpellIsNeverALookAlike)
{
    const std::wstring folder = AnsiToWide(other_.Path()) + L"\\\u03A9s";
    if (AnsiName(folder).Exact)
        GTEST_SKIP() << "the code page spells the folder exactly";
    ASSERT_TRUE(CreateDirectoryA((other_ / "Os").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const TAnsiName current = CurrentDirectoryName();
    EXPECT_FALSE(current.Exact);
    EXPECT_EQ(current.Text, other_ / "?s");
    EXPECT_EQ(CurrentDirectory(), other_ / "?s");
    EXPECT_THROW(FullPath("a.bmp"), Exception);
    EXPECT_EQ(FullPath(other_ / "Os\\a.bmp"), other_ / "Os\\a.bmp");
    SetCurrentDirectoryA(folder_.Path().c_str());
}

// Up to the system's path limit the folder is listed and its files' paths
// open; from where "folder\*.bmp" no longer fits (254 characters and more) the
// folder is refused with the system's too-long error and the list stays.
TEST_F(FileListBoxTest, AFolderTooLongToSearchIsRefusedAndTheListStays)
{
    List().SetFileName("b.bmp");
    for (size_t length = 250; length <= 262; ++length) {
        SCOPED_TRACE("a folder of " + std::to_string(length) + " characters");
        const TLongFolder folder(folder_.Path(), length);
        ASSERT_EQ(folder.Path().size(), length);
        Changes();
        try {
            List().SetFileName(folder.Path());
            EXPECT_LE(length, 253u) << "a folder whose bitmaps no path could name is listed";
            EXPECT_EQ(Entries(List()), std::vector<std::string>{"a.bmp"});
            List().SetFileName("a.bmp");
            EXPECT_TRUE(FileExists(List().FileName()));
            List().SetFileName(folder_ / "b.bmp");
        } catch (const Exception& error) {
            EXPECT_GE(length, 254u) << error.what();
            if (length < 259) {  // a folder that could be entered; longer ones the system refuses on its own
                EXPECT_EQ(error.what(), SystemErrorMessage(ERROR_FILENAME_EXCED_RANGE));
            }
            EXPECT_EQ(Changes(), 0);
            EXPECT_EQ(List().Directory(), folder_.Path());
            EXPECT_EQ(CurrentDirectory(), folder_.Path());
            EXPECT_EQ(List().FileName(), folder_ / "b.bmp");
            EXPECT_EQ(Entries(List()), (std::vector<std::string>{"A.bmp", "b.bmp", "c.BMP"}));
        }
    }
}

TEST_F(FileListBoxTest, TheMaskMatchesAsTheSystemsFileSearch)
{
    // Whatever extra names the system's search matches (short names), the list shows exactly those.
    MakeFile(folder_ / "long.bmpx");
    MakeFile(folder_ / "note.txt");
    std::vector<std::string> expected;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ / "*.bmp").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        expected.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(Entries(List()), SortedBySystemListBox(expected));

    // A new mask reads the entries again.
    Changes();
    List().SetMask("*.txt");
    EXPECT_EQ(Entries(List()), std::vector<std::string>{"note.txt"});
    EXPECT_EQ(Changes(), 1);
}

TEST_F(FileListBoxTest, WritingFileNameMovesAndSelects)
{
    const std::string pics = other_.Path() + "\\Pics";
    List().Items();
    Changes();

    // A bare name: an entry of the list's folder.
    List().SetFileName("B.BMP");
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().FileName(), folder_ / "b.bmp");

    // A folder path: the list moves there with nothing selected.
    List().SetFileName(pics);
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().Directory(), pics);
    EXPECT_EQ(CurrentDirectory(), pics);
    EXPECT_EQ(Entries(List()), (std::vector<std::string>{"one.bmp", "Two.bmp"}));
    EXPECT_EQ(List().FileName(), "");

    // A full path into another folder: read once, then select. The folder is
    // spelled as the system reports it, which is as it was written.
    List().SetFileName(AnsiUpperCase(folder_ / "Sub\\inner2.bmp"));
    EXPECT_EQ(Changes(), 2);
    EXPECT_EQ(List().Directory(), AnsiUpperCase(folder_ / "Sub"));
    EXPECT_EQ(CurrentDirectory(), List().Directory());
    EXPECT_EQ(List().FileName(), AnsiUpperCase(folder_ / "Sub") + "\\inner2.bmp");  // the entry in its own letter case
    const std::string selected = List().FileName();

    // The current path in other letter case, the folder itself, an empty text: nothing.
    for (const std::string& same : {folder_ / "Sub\\INNER2.bmp", folder_ / "Sub", folder_ / "sub\\", std::string()}) {
        SCOPED_TRACE(same);
        List().SetFileName(same);
        EXPECT_EQ(Changes(), 0);
        EXPECT_EQ(List().FileName(), selected);
    }

    // Another entry of the same folder by full path.
    List().SetFileName(folder_ / "Sub\\Inner.bmp");
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().ItemIndex(), 0);

    // A bare name that is a sub-folder, and a relative path up again.
    List().SetFileName("..");
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().Directory(), AnsiUpperCase(folder_.Path()));
    List().SetFileName("Sub");
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().Directory(), AnsiUpperCase(folder_.Path()) + "\\Sub");
}

TEST_F(FileListBoxTest, AMissingFolderOrFileFailsWithTheNotFoundErrorAndChangesNothing)
{
    List().SetFileName("b.bmp");
    Changes();
    const std::vector<std::string> missing = {
        folder_ / "NoSuchFolder",               // a folder
        folder_ / "NoSuchFolder\\a.bmp",        // a file in a missing folder
        folder_ / "missing.bmp",                // a file in the list's folder
        "missing.bmp",                          // the same, bare
        other_.Path() + "\\Pics\\missing.bmp",  // a file in another folder
        folder_ / "b.bmp\\x.bmp",               // a file taken as a folder
    };
    for (const std::string& text : missing) {
        SCOPED_TRACE(text);
        try {
            List().SetFileName(text);
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message == SystemErrorMessage(ERROR_PATH_NOT_FOUND) ||
                        message == SystemErrorMessage(ERROR_FILE_NOT_FOUND) ||
                        message == SystemErrorMessage(ERROR_DIRECTORY))
                << message;
        }
        EXPECT_EQ(Changes(), 0);
        EXPECT_EQ(List().Directory(), folder_.Path());
        EXPECT_EQ(CurrentDirectory(), folder_.Path());
        EXPECT_EQ(List().FileName(), folder_ / "b.bmp");
    }
}

TEST_F(FileListBoxTest, AFileWithoutAnEntryLeavesNothingSelected)
{
    MakeFile(folder_ / "hidden.bmp", FILE_ATTRIBUTE_HIDDEN);
    MakeFile(folder_ / "notes.txt");
    List().SetFileName("b.bmp");
    Changes();
    List().SetFileName(folder_ / "hidden.bmp");
    EXPECT_EQ(List().FileName(), "");
    EXPECT_EQ(Changes(), 1);  // the selection was cleared
    List().SetFileName("notes.txt");
    EXPECT_EQ(List().FileName(), "");
    EXPECT_EQ(Changes(), 0);
    EXPECT_EQ(List().Directory(), folder_.Path());
}

TEST_F(FileListBoxTest, FileNameAtADriveRootHasOneBackslash)
{
    EXPECT_EQ(JoinPath("C:\\", "a.bmp"), "C:\\a.bmp");
    EXPECT_EQ(JoinPath("C:\\Pics", "a.bmp"), "C:\\Pics\\a.bmp");
    EXPECT_EQ(JoinPath("C:\\Pics\\", "a.bmp"), "C:\\Pics\\a.bmp");

    // The root of the test session's own drive C: (inside its private prefix).
    const std::string name = "velmora-root-" + std::to_string(GetCurrentProcessId()) + ".bmp";
    const std::string path = "C:\\" + name;
    MakeFile(path);
    List().SetFileName(path);
    const std::string fileName = List().FileName();
    const std::string directory = List().Directory();
    delete list_;
    list_ = nullptr;
    SetCurrentDirectoryA(folder_.Path().c_str());
    DeleteFileA(path.c_str());
    EXPECT_EQ(directory, "C:\\");
    EXPECT_EQ(fileName, path);
}

TEST_F(FileListBoxTest, TheListComesFromTheFormDescription)
{
    std::unique_ptr<TForm> form = CreateFormFromText(R"(object Form1: TForm1
  ClientHeight = 376
  ClientWidth = 633
  object FileList_BG: TFileListBox
    Left = 12
    Top = 52
    Width = 290
    Height = 245
    Cursor = crHandPoint
    ItemHeight = 16
    Mask = '*.bmp'
    TabOrder = 0
  end
end
)");
    auto& list = ComponentOf<TFileListBox>(*form, "FileList_BG");
    EXPECT_EQ(list.Mask(), "*.bmp");
    EXPECT_EQ(list.Cursor(), crHandPoint);
    EXPECT_EQ(list.Directory(), folder_.Path());
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A.bmp", "b.bmp", "c.BMP"}));
    EXPECT_EQ(RectInParent(list.Handle()).left, 12);
    EXPECT_EQ(SendMessageW(list.Handle(), LB_GETITEMHEIGHT, 0, 0), 16);
}

// The user's mouse and keyboard, as the list box receives them from the
// system. (Sent to the list box rather than given as real input: other test
// programs of the session run at the same time and may hold the foreground.)
void ClickEntry(TFileListBox& list, int index)
{
    RECT item = {};
    SendMessageW(list.Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(list.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list.Handle(), WM_LBUTTONUP, 0, at);
}

void PressKey(TFileListBox& list, WORD key)
{
    SendMessageW(list.Handle(), WM_KEYDOWN, key, 1);
    SendMessageW(list.Handle(), WM_KEYUP, key, 0xC0000001);
}

TEST_F(FileListBoxTest, TheUsersMovesToAnotherEntryFireOnChange)
{
    List().Items();
    Changes();

    ClickEntry(List(), 1);
    EXPECT_EQ(List().ItemIndex(), 1);
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().FileName(), folder_ / "b.bmp");

    // A click on the entry that is selected already: nothing.
    ClickEntry(List(), 1);
    EXPECT_EQ(Changes(), 0);

    // The arrow keys move to the next entry and back; at the end nothing moves.
    PressKey(List(), VK_DOWN);
    EXPECT_EQ(List().ItemIndex(), 2);
    EXPECT_EQ(Changes(), 1);
    PressKey(List(), VK_DOWN);
    EXPECT_EQ(List().ItemIndex(), 2);
    EXPECT_EQ(Changes(), 0);
    PressKey(List(), VK_UP);
    EXPECT_EQ(List().ItemIndex(), 1);
    EXPECT_EQ(Changes(), 1);

    // After a selection by FileName, a click on that entry fires nothing, a click elsewhere does.
    List().SetFileName("A.BMP");
    EXPECT_EQ(Changes(), 1);
    ClickEntry(List(), 0);
    EXPECT_EQ(Changes(), 0);
    ClickEntry(List(), 2);
    EXPECT_EQ(List().ItemIndex(), 2);
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(List().FileName(), folder_ / "c.BMP");
    PressKey(List(), VK_HOME);
    EXPECT_EQ(List().FileName(), folder_ / "A.bmp");
    EXPECT_EQ(Changes(), 1);
}

}  // namespace
