// The save on Windows where the settings file cannot simply be replaced:
// another program holds it open (each sharing it may grant), and the
// answers of ReplaceFileA after which the old file is off its name, reached
// through stand-ins for the system calls.
#include "FileReplace_win.h"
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

// A handle of "another program" on the file, with the sharing it grants.
class THolder {
public:
    // Asks for reading and writing itself, so a later open by the save has to share both as well
    // as ask only for what the sharing given here allows. A failed open throws nothing; the tests
    // check Holds() before they go on.
    THolder(const std::string& path, DWORD sharing)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~THolder() { Release(); }
    bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Can be called twice: the handle is set to INVALID_HANDLE_VALUE after closing, so the
    // destructor does nothing after an explicit release.
    void Release()
    {
        if (Holds())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    // What the holder reads through its own handle now.
    Bytes Read() const
    {
        // Larger than any file used here (the longest is 5000 bytes), so one read gets the whole
        // content.
        Bytes bytes(8192);
        DWORD read = 0;
        // The position belongs to the handle and stays where the last read ended, so it goes back
        // to the start first.
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        // Cut to what was read; a failed read leaves the count at 0 and gives an empty result,
        // which no comparison with a record accepts.
        bytes.resize(read);
        return bytes;
    }

private:
    HANDLE handle_;
};

// The outcome follows from the sharing: without FILE_SHARE_WRITE the file can be neither replaced
// nor written in place, so the save has to fail and leave the old bytes. The old sizes lie on both
// sides of the record's 2049 bytes: after 5000 the file has to be cut, after 100 it has to grow.
TEST(SaveOverAHeldFile, EachSharingOfTheOtherProgramGivesItsOutcome)
{
    struct TCase {
        const char* sharing;
        DWORD share;
        std::size_t oldSize;
        bool saved;  // else refused with the old bytes kept
    };
    const TCase cases[] = {
        {"read and write", FILE_SHARE_READ | FILE_SHARE_WRITE, 2049, true},
        {"read and write, a longer old file", FILE_SHARE_READ | FILE_SHARE_WRITE, 5000, true},
        {"read and write, a shorter old file", FILE_SHARE_READ | FILE_SHARE_WRITE, 100, true},
        {"read, write and delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 2049, true},
        {"read only", FILE_SHARE_READ, 2049, false},
        {"none", 0, 2049, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sharing);
        TTempFolder folder;
        const std::string path = folder / "Velmora.cfg";
        const Bytes before = Pattern(c.oldSize);
        WriteWholeFile(path, before);
        const TSettingsRecord record = RecordNaming("C:\\New");

        // Opened only after the old bytes are written, since a holder that shares nothing would
        // shut out the test's own writing too.
        THolder holder(path, c.share);
        ASSERT_TRUE(holder.Holds());
        const std::string failure = SaveFailure([&] { SaveSettingsRecord(record, path); });
        EXPECT_EQ(failure.empty(), c.saved) << failure;
        // The case that also shares deletion is left out: there the old file can be replaced under
        // the holder, whose handle may then still read the old bytes.
        if (c.saved && c.share == (FILE_SHARE_READ | FILE_SHARE_WRITE)) {
            EXPECT_EQ(holder.Read(), RecordBytes(record)) << "written in place: the holder sees the new bytes";
        }
        if (!c.saved) {
            EXPECT_NE(failure.find("Cannot save the settings to \"" + path + "\". "), std::string::npos) << failure;
        }
        // Released before the file is read back: with a sharing of none, the test itself could not
        // open it.
        holder.Release();

        EXPECT_EQ(ReadWholeFile(path), c.saved ? RecordBytes(record) : before);
        // No temporary or backup file may stay behind, whether the save succeeded or was refused.
        EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"Velmora.cfg"});
    }
}

// The holder shares reading and writing, so the sharing alone would allow a write in place. Only
// the attribute decides: read-only refuses the save, hidden lets it through and has to be still
// set afterwards.
TEST(SaveOverAHeldFile, AReadOnlyFileStillRefusesAndAHiddenOneStaysHidden)
{
    for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN}}) {
        SCOPED_TRACE(attributes);
        TTempFolder folder;
        const std::string path = folder / "Velmora.cfg";
        const Bytes before = Pattern(2049);
        WriteWholeFile(path, before);
        // Held first (a read-only file cannot be opened for writing).
        THolder holder(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(holder.Holds());
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        const TSettingsRecord record = RecordNaming("C:\\New");

        const bool readOnly = attributes == FILE_ATTRIBUTE_READONLY;
        EXPECT_EQ(SaveFailure([&] { SaveSettingsRecord(record, path); }).empty(), !readOnly);
        holder.Release();
        // Masked to the two attributes under test, because writing a file can set others, such as
        // the archive one.
        EXPECT_EQ(GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), attributes);
        // Made an ordinary file again once its attributes are checked, since Windows refuses to
        // delete a read-only file.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadWholeFile(path), readOnly ? before : RecordBytes(record));
        EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"Velmora.cfg"});
    }
}

// ---------------------------------------------------------------------------
// Stand-ins for the system calls: each does the real work, except where the
// staging of a test says otherwise.

struct TStage {
    // With ERROR_SUCCESS the real ReplaceFileA runs and the three Old... switches below have no
    // effect.
    DWORD ReplaceAnswer = ERROR_SUCCESS;    // a failing ReplaceFileA answers this ...
    bool OldToBackup = false;               // ... after moving the old file to the backup name
    bool OldDeleted = false;                // ... or after deleting it
    bool OldCopiedToBackup = false;         // ... or after copying it to the backup name
    bool RefuseMoves = false;               // every MoveFileExA fails
    bool RefuseMoveOfNewFile = false;       // MoveFileExA of the temporary file fails
    int WriteFileBytesBeforeDiskFull = -1;  // the first WriteFile stops after these bytes
    std::string LastBackup;                 // the backup name that ReplaceFileA got
};
// Global because the system calls' signatures leave no room to pass a test's own data. It outlives
// each fixture, so every test has to start from a fresh value.
TStage stage;

// On a staged failure it first puts the old file where the real call would have left it, then
// reports the error; the new file is not touched and stays under its temporary name.
BOOL WINAPI StandInReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                                LPVOID reserved)
{
    stage.LastBackup = backup ? backup : "";
    if (stage.ReplaceAnswer == ERROR_SUCCESS)
        return ::ReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
    // The :: calls go to the system itself, so the old file still reaches the backup name in tests
    // where RefuseMoves fails the moves of the code under test.
    if (stage.OldToBackup)
        ::MoveFileExA(replaced, backup, MOVEFILE_REPLACE_EXISTING);
    if (stage.OldDeleted)
        ::DeleteFileA(replaced);
    if (stage.OldCopiedToBackup)
        ::CopyFileA(replaced, backup, FALSE);
    // Set last, because the file calls above may change the thread's last error.
    SetLastError(stage.ReplaceAnswer);
    return FALSE;
}

BOOL WINAPI StandInMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    // The new file is known by the .tmp in its source name. A move from the .bak name does not
    // match, so with RefuseMoveOfNewFile the old file can still be put back.
    const bool newFile = std::string(from).find(".tmp") != std::string::npos;
    if (stage.RefuseMoves || (stage.RefuseMoveOfNewFile && newFile)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::MoveFileExA(from, to, flags);
}

BOOL WINAPI StandInWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (stage.WriteFileBytesBeforeDiskFull >= 0) {
        // Never more than the caller asked for. With 1000 staged, a write of 2049 bytes puts 1000
        // in the file and then fails; the caller's count comes from that real, shorter write.
        const DWORD part = std::min<DWORD>(size, static_cast<DWORD>(stage.WriteFileBytesBeforeDiskFull));
        // Switched off before returning, so the failure happens once and the writes that put the
        // old bytes back go through.
        stage.WriteFileBytesBeforeDiskFull = -1;
        ::WriteFile(file, buffer, part, written, overlapped);
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ::WriteFile(file, buffer, size, written, overlapped);
}

// A step refused for a moment is tried again at once (SaveRefusedForAMomentWindowsTest.cpp
// counts the pauses).
VOID WINAPI NoPause(DWORD)
{
}

// Replaces four calls; the other members keep what TFileReplaceCalls gives them by default.
TFileReplaceCalls StandInCalls()
{
    TFileReplaceCalls calls;
    calls.ReplaceFileA = StandInReplaceFileA;
    calls.MoveFileExA = StandInMoveFileExA;
    calls.WriteFile = StandInWriteFile;
    calls.Sleep = NoPause;
    return calls;
}

class SaveThroughStandIns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture for each test, but the stage is global and would still
        // hold the last test's settings.
        stage = TStage{};
        WriteWholeFile(path_, old_);
    }

    TReplacedCalls<TFileReplaceCalls> standIns_{StandInCalls()};

    // Members are initialised in the order of declaration, so the folder has to stay above the
    // three paths made from it.
    TTempFolder folder_;
    const std::string path_ = folder_ / "Velmora.cfg";
    // The names that the save is expected to use, with the process id in them: process 1234 gives
    // Velmora.cfg.~1234.tmp and Velmora.cfg.~1234.bak. A change of that pattern in the save has to
    // be made here and in the next test's name lists too.
    const std::string temporary_ = folder_ / ("Velmora.cfg.~" + std::to_string(GetCurrentProcessId()) + ".tmp");
    const std::string backup_ = folder_ / ("Velmora.cfg.~" + std::to_string(GetCurrentProcessId()) + ".bak");
    const Bytes old_ = Pattern(2049);
    const TSettingsRecord new_ = RecordNaming("C:\\New");
};

TEST_F(SaveThroughStandIns, ReplacementsThatLeaveTheOldFileOffItsNameEndWithOneOfTheTwoInPlace)
{
    struct TCase {
        const char* what;
        TStage stage;
        bool saved;  // the new file in place, else the old one
    };
    auto with = [](DWORD answer, bool toBackup, bool deleted, bool refuseNewMove, bool copied = false) {
        TStage s;
        s.ReplaceAnswer = answer;
        s.OldToBackup = toBackup;
        s.OldDeleted = deleted;
        s.RefuseMoveOfNewFile = refuseNewMove;
        s.OldCopiedToBackup = copied;
        return s;
    };
    const TCase cases[] = {
        {"the new one could not be renamed, both under their names",
         with(ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, false, false), true},
        {"the new one could not be renamed, the old one gone",
         with(ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, true, false), true},
        {"the new one could not be moved, the old one under the backup name",
         with(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, false, false), true},
        {"the same, and the new one cannot be moved at all",
         with(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, false, true), false},
        {"the new one could not be renamed, both under their names, and cannot be moved",
         with(ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, false, true), false},
        {"the same, with a copy of the old one under the backup name",
         with(ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, false, true, true), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the whole stage, which also empties LastBackup, so the check at the end sees the
        // name given in this case.
        stage = c.stage;
        // The case before may have left the new record here.
        WriteWholeFile(path_, old_);
        const std::string failure = SaveFailure([&] { SaveSettingsRecord(new_, path_); });
        EXPECT_EQ(failure.empty(), c.saved) << failure;
        EXPECT_EQ(ReadWholeFile(path_), c.saved ? RecordBytes(new_) : old_);
        EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"});
        EXPECT_EQ(stage.LastBackup, backup_);
    }
}

TEST_F(SaveThroughStandIns, WhenNeitherCanBeMovedBothCopiesStayAndTheUserIsToldWhere)
{
    struct TCase {
        const char* what;
        DWORD answer;
        bool toBackup;
        // In the order that FileNames() is compared in: .bak comes before .tmp. The settings name
        // is in neither list, as nothing could be moved back to it.
        std::vector<std::string> left;
    };
    const std::string cfg = "Velmora.cfg";
    const std::string tmp = cfg + ".~" + std::to_string(GetCurrentProcessId()) + ".tmp";
    const std::string bak = cfg + ".~" + std::to_string(GetCurrentProcessId()) + ".bak";
    const TCase cases[] = {
        {"the old one under the backup name", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, {bak, tmp}},
        {"the old one gone, the new one under its own name", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, {tmp}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves its .tmp and .bak files on purpose; they would be counted in this
        // one.
        for (const std::string& name : folder_.FileNames())
            DeleteFileA((folder_ / name).c_str());
        WriteWholeFile(path_, old_);
        stage = TStage{};
        stage.ReplaceAnswer = c.answer;
        stage.OldToBackup = c.toBackup;
        // Exactly one of the two switches is on, so the old file is off its name in both cases.
        stage.OldDeleted = !c.toBackup;
        stage.RefuseMoves = true;

        const std::string failure = SaveFailure([&] { SaveSettingsRecord(new_, path_); });
        EXPECT_EQ(folder_.FileNames(), c.left);
        EXPECT_EQ(ReadWholeFile(temporary_), RecordBytes(new_));
        EXPECT_NE(failure.find("The new settings are in \"" + temporary_ + "\""), std::string::npos) << failure;
        // Only here is there an old copy to compare and to name in the message; in the other case
        // the temporary file is the only copy of any settings.
        if (c.toBackup) {
            EXPECT_EQ(ReadWholeFile(backup_), old_);
            EXPECT_NE(failure.find("the previous ones in \"" + backup_ + "\""), std::string::npos) << failure;
        }
    }
}

// Both answers leave the old file under its name, so the save can still write into it. Nothing
// really holds the file here; only the staged answer turns the save away from replacing it.
TEST_F(SaveThroughStandIns, AFileOpenedByAnotherProgramAfterTheQuestionIsWrittenInPlace)
{
    // The replacement answers as it does for a file that another program
    // opened, sharing reading and writing, between the check and the call.
    for (DWORD answer : {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(answer);
        WriteWholeFile(path_, old_);
        stage = TStage{};
        stage.ReplaceAnswer = answer;
        EXPECT_EQ("", SaveFailure([&] { SaveSettingsRecord(new_, path_); }));
        EXPECT_EQ(ReadWholeFile(path_), RecordBytes(new_));
        EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"});
    }
}

TEST_F(SaveThroughStandIns, AFolderThatRefusesTheOldFilesBackupNameGetsTheFileWrittenInPlace)
{
    // ReplaceFileA's answer when it could not rename the old file: neither
    // file has moved.
    stage.ReplaceAnswer = ERROR_UNABLE_TO_REMOVE_REPLACED;
    EXPECT_EQ("", SaveFailure([&] { SaveSettingsRecord(new_, path_); }));
    EXPECT_EQ(ReadWholeFile(path_), RecordBytes(new_));
    EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"});
}

// The four cases stop the write at different points: before any byte, inside the old content,
// beyond the end of a 100-byte file, which then has to shrink from 1000 bytes again, and one byte
// short of the 2049-byte record in a longer file.
TEST_F(SaveThroughStandIns, AnInPlaceWriteThatFailsPutsTheOldBytesBack)
{
    struct TCase {
        std::size_t oldSize;
        int bytesBeforeFailure;
    };
    for (const TCase& c : {TCase{2049, 0}, TCase{2049, 1000}, TCase{100, 1000}, TCase{5000, 2048}}) {
        SCOPED_TRACE(std::to_string(c.oldSize) + " bytes, failing after " + std::to_string(c.bytesBeforeFailure));
        const Bytes before = Pattern(c.oldSize);
        WriteWholeFile(path_, before);
        stage = TStage{};
        stage.WriteFileBytesBeforeDiskFull = c.bytesBeforeFailure;
        // Sharing without FILE_SHARE_DELETE keeps the file from being replaced, which forces the
        // write in place that this test needs.
        THolder holder(path_, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(holder.Holds());

        const std::string failure = SaveFailure([&] { SaveSettingsRecord(new_, path_); });
        EXPECT_EQ(failure.rfind("Cannot save the settings to \"" + path_ + "\". ", 0), 0u) << failure;
        // Still the staged number if no write was cut short; the old bytes found below would then
        // prove nothing about putting them back.
        EXPECT_EQ(stage.WriteFileBytesBeforeDiskFull, -1) << "the in-place write was not reached";
        holder.Release();
        EXPECT_EQ(ReadWholeFile(path_), before);
        EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"});
    }
}

}  // namespace
