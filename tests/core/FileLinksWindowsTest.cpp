// The save on Windows where the settings file is not a plain file of its own
// in a folder that takes new files: reached through symbolic links (of the
// file, of a folder on the way, into a folder whose name has no ANSI
// spelling), one of two hard links, in a folder that refuses new files while
// the file is writable. Under Wine the links and the read-only folder are the
// Linux file system's own, made by a second process: a Unix shell.
#include "FileReplace.h"
#include "SettingsRecord.h"
#include "SettingsTestRecords.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide(utf8.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? length - 1 : 0);
    return wide;
}

// The Linux path of a Windows one, from Wine's own export; empty elsewhere.
std::string UnixPath(const std::string& windowsPath)
{
    using TGetUnixName = char*(CDECL*)(LPCWSTR);
    const auto getUnixName = reinterpret_cast<TGetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!getUnixName)
        return {};
    std::wstring wide(windowsPath.size() + 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    char* name = getUnixName(wide.c_str());
    if (!name)
        return {};
    std::string path(name);
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// A Unix shell beside the test: Wine starts a Linux program from
// CreateProcess but gives no handle to wait on, so the script's status comes
// back through a file, moved into place once written.
class TUnixShell {
public:
    explicit TUnixShell(const TTempFolder& folder) : folder_(folder), unixFolder_(UnixPath(folder.Path())) {}
    // The links go first: Wine shows a link to a folder as the folder, and
    // the C++ library's removal of the test folder would go through it.
    ~TUnixShell()
    {
        if (Available())
            Run("find . -type l -delete");
    }
    TUnixShell(const TUnixShell&) = delete;
    TUnixShell& operator=(const TUnixShell&) = delete;

    bool Available() const { return !unixFolder_.empty() && FileExists("Z:\\bin\\sh"); }
    // The folder's Linux path, to name things in scripts.
    const std::string& Folder() const { return unixFolder_; }

    // Runs the script (UTF-8) in the folder; true when it exited with 0.
    bool Run(const std::string& script)
    {
        const std::string status = "status" + std::to_string(runs_++);
        std::string quoted;  // the command line's one argument: its quotes escaped
        for (char c : script)
            quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        const std::string line = "/bin/sh -c \"cd '" + unixFolder_ + "' && (" + quoted + "); echo $? >" + status +
                                 ".part && mv " + status + ".part " + status + "\"";
        std::wstring commandLine = Wide(line);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return false;
        if (process.hProcess)
            CloseHandle(process.hProcess);
        if (process.hThread)
            CloseHandle(process.hThread);
        const std::string statusFile = folder_ / status;
        for (int waited = 0; waited < 10000 && !FileExists(statusFile); waited += 10)
            Sleep(10);
        if (!FileExists(statusFile))
            return false;  // the script never finished
        const Bytes answer = ReadWholeFile(statusFile);
        DeleteFileA(statusFile.c_str());
        return !answer.empty() && answer[0] == '0';
    }

private:
    const TTempFolder& folder_;
    std::string unixFolder_;
    int runs_ = 0;
};

#define REQUIRE_UNIX_SHELL(shell)                                                                                      \
    if (!(shell).Available()) {                                                                                        \
        GTEST_SKIP() << "no Unix shell beside this Windows (the links are made by Wine's Linux file system)";          \
    }

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != ".." && name.rfind("status", 0) != 0)
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kOnlyTheFile{"Velmora.cfg"};

TEST(SaveThroughSymbolicLinks, TheRealFileGetsTheRecordAndEveryLinkStaysALink)
{
    struct TCase {
        const char* what;
        const char* make;        // the shell's script, in a folder with real/Velmora.cfg
        const char* savedAs;     // the path the program knows, inside the folder
        const char* links;       // the names that must still be links
        const char* realFolder;  // where the real file is
    };
    const TCase cases[] = {
        {"the file is a link to a file in another folder", "mkdir start && ln -s ../real/Velmora.cfg start/Velmora.cfg",
         "start\\Velmora.cfg", "start/Velmora.cfg", "real"},
        {"a folder on the way is a link", "ln -s real start", "start\\Velmora.cfg", "start", "real"},
        {"a link to a link, the last one absolute",
         "mkdir start mid && ln -s \"$PWD/real/Velmora.cfg\" mid/Velmora.cfg && ln -s ../mid/Velmora.cfg "
         "start/Velmora.cfg",
         "start\\Velmora.cfg", "start/Velmora.cfg mid/Velmora.cfg", "real"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder folder;
        TUnixShell shell(folder);
        REQUIRE_UNIX_SHELL(shell);
        ASSERT_TRUE(CreateDirectoryA((folder / "real").c_str(), nullptr));
        const std::string real = folder / "real\\Velmora.cfg";
        WriteWholeFile(real, Pattern(2049));
        ASSERT_TRUE(shell.Run(c.make));
        const std::string path = folder / c.savedAs;
        const TSettingsRecord record = RecordNaming("C:\\New");

        EXPECT_EQ("", SaveFailure([&] { SaveSettingsRecord(record, path); }));
        EXPECT_EQ(ReadWholeFile(real), RecordBytes(record));
        EXPECT_EQ(ReadWholeFile(path), RecordBytes(record));
        EXPECT_TRUE(shell.Run(std::string("for l in ") + c.links + "; do test -L $l || exit 1; done"))
            << "a link is no longer a link: " << c.links;
        EXPECT_EQ(NamesIn(folder / "real"), kOnlyTheFile);
        EXPECT_EQ(NamesIn(folder / "start"), kOnlyTheFile);
    }
}

TEST(SaveThroughSymbolicLinks, ARealFolderWithoutAnAnsiNameIsWrittenInPlaceThroughTheLink)
{
    // The ANSI calls cannot name the real file: the name given still reaches it.
    TTempFolder folder;
    TUnixShell shell(folder);
    REQUIRE_UNIX_SHELL(shell);
    ASSERT_TRUE(CreateDirectoryA((folder / "start").c_str(), nullptr));
    ASSERT_TRUE(shell.Run("mkdir \xCE\xA9mega && head -c 3000 /dev/zero >\xCE\xA9mega/Velmora.cfg && "
                          "ln -s \"$PWD/\xCE\xA9mega/Velmora.cfg\" start/Velmora.cfg"));
    const std::string path = folder / "start\\Velmora.cfg";
    const TSettingsRecord record = RecordNaming("C:\\New");
    ASSERT_TRUE(FindSaveTarget(path).InPlace);

    EXPECT_EQ("", SaveFailure([&] { SaveSettingsRecord(record, path); }));
    EXPECT_EQ(ReadWholeFile(path), RecordBytes(record));  // 2049 bytes: the old length is gone
    EXPECT_TRUE(shell.Run("test -L start/Velmora.cfg && test \"$(ls -A \xCE\xA9mega)\" = Velmora.cfg"));
    EXPECT_EQ(NamesIn(folder / "start"), kOnlyTheFile);
}

TEST(SaveOverAHardLink, EveryNameSeesTheNewRecordOrNoneChanges)
{
    struct TCase {
        const char* what;
        DWORD holderSharing;  // another program holds the file with this sharing; ~0 for no holder
        bool saved;
    };
    const TCase cases[] = {
        {"no other program", ~DWORD{0}, true},
        {"held, sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"held, sharing only reading", FILE_SHARE_READ, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder folder;
        const std::string path = folder / "Velmora.cfg";
        const std::string other = folder / "synced.cfg";
        const Bytes before = Pattern(2049);
        WriteWholeFile(path, before);
        ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.holderSharing != ~DWORD{0})
            holder = CreateFileA(other.c_str(), GENERIC_READ | GENERIC_WRITE, c.holderSharing, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        const TSettingsRecord record = RecordNaming("C:\\New");

        const std::string failure = SaveFailure([&] { SaveSettingsRecord(record, path); });
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        EXPECT_EQ(failure.empty(), c.saved) << failure;
        const Bytes expected = c.saved ? RecordBytes(record) : before;
        EXPECT_EQ(ReadWholeFile(path), expected);
        EXPECT_EQ(ReadWholeFile(other), expected);
        EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"Velmora.cfg", "synced.cfg"}));
        HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        ASSERT_TRUE(GetFileInformationByHandle(file, &information));
        CloseHandle(file);
        EXPECT_EQ(information.nNumberOfLinks, 2u) << "the two names are one file still";
    }
}

// A folder that takes no new files with the settings file in it writable:
// the folder mounted read-only over itself, the file mounted writable over
// itself. Gone again, whatever the test did, when the object goes.
class TReadOnlyFolder {
public:
    TReadOnlyFolder(TUnixShell& shell, const std::string& name) : shell_(shell), name_(name)
    {
        mounted_ = shell_.Run("mount --bind " + name_ + " " + name_ + " && mount --bind " + name_ + "/Velmora.cfg " +
                              name_ + "/Velmora.cfg && mount -o remount,bind,ro " + name_ + " && ! touch " + name_ +
                              "/probe 2>/dev/null");
        if (!mounted_)
            Unmount();
    }
    ~TReadOnlyFolder() { Unmount(); }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
    bool Mounted() const { return mounted_; }

private:
    void Unmount()
    {
        const std::string full = shell_.Folder() + "/" + name_;
        shell_.Run("while mountpoint -q " + full + "/Velmora.cfg; do umount " + full +
                   "/Velmora.cfg || exit 1; done; " + "while mountpoint -q " + full + "; do umount " + full +
                   " || exit 1; done");
    }

    TUnixShell& shell_;
    std::string name_;
    bool mounted_ = false;
};

TEST(SaveInAFolderThatTakesNoNewFiles, TheFileIsWrittenInPlaceUnlessItIsReadOnly)
{
    struct TCase {
        const char* what;
        std::size_t oldSize;
        bool readOnly;
        bool throughLink;  // saved through a link in an ordinary folder
        bool saved;
    };
    const TCase cases[] = {
        {"the file in the folder", 2049, false, false, true},
        {"a longer old file", 5000, false, false, true},
        {"a shorter old file", 100, false, false, true},
        {"reached through a link from an ordinary folder", 2049, false, true, true},
        {"a read-only file", 2049, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder folder;
        TUnixShell shell(folder);
        REQUIRE_UNIX_SHELL(shell);
        ASSERT_TRUE(CreateDirectoryA((folder / "locked").c_str(), nullptr));
        const std::string real = folder / "locked\\Velmora.cfg";
        const Bytes before = Pattern(c.oldSize);
        WriteWholeFile(real, before);
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesA(real.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (c.throughLink) {
            ASSERT_TRUE(shell.Run("mkdir start && ln -s ../locked/Velmora.cfg start/Velmora.cfg"));
        }
        const std::string path = c.throughLink ? folder / "start\\Velmora.cfg" : real;
        const TSettingsRecord record = RecordNaming("C:\\New");
        TReadOnlyFolder locked(shell, "locked");
        if (!locked.Mounted()) {
            GTEST_SKIP() << "mounting is not permitted here (a read-only bind mount makes the folder)";
        }

        const std::string failure = SaveFailure([&] { SaveSettingsRecord(record, path); });
        EXPECT_EQ(failure.empty(), c.saved) << failure;
        if (!c.saved) {
            EXPECT_EQ(failure.rfind("Cannot save the settings to \"" + path + "\". ", 0), 0u) << failure;
        }
        EXPECT_EQ(ReadWholeFile(real), c.saved ? RecordBytes(record) : before);
        EXPECT_EQ(NamesIn(folder / "locked"), kOnlyTheFile);
        if (c.throughLink) {
            EXPECT_TRUE(shell.Run("test -L start/Velmora.cfg"));
            EXPECT_EQ(NamesIn(folder / "start"), kOnlyTheFile);
        }
        if (c.readOnly)
            SetFileAttributesA(real.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

}  // namespace
