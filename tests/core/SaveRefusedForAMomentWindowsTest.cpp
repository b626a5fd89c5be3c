// A save that the system refuses only for a moment, because another program
// has the settings file open or is replacing it just then: a second copy of
// Velmora in the same folder saving at the same instant, a scanner reading
// the new file. The refused step is made again, 100 ms apart, five times at
// most; a refusal that lasts, or one of another kind, is reported as before.
// The refusals come from stand-ins for the system calls and the pauses are
// counted, not waited; then two real processes save the same file at the
// same instants.
#include "FileReplace_win.h"
#include "SettingsRecord.h"
#include "SettingsTestRecords.h"
#include "SystemError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the stand-ins refuse, and the pauses that the save asked for.
struct TRefusals {
    DWORD Error = ERROR_SUCCESS;
    int MovesOfTheNewFile = 0;  // MoveFileExA of the temporary file refuses this many times
    int OpensForWriting = 0;    // CreateFileA of the settings file for writing refuses this many times
    // ReplaceFileA finds the other copy's new file under the name when it
    // comes to move the new one there: the old file is under the backup name
    // and the answer ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, as Wine's is.
    bool NameTakenDuringTheReplacement = false;
    std::vector<DWORD> Pauses;
};
TRefusals refusals;
const TSettingsRecord otherCopysRecord = RecordNaming("C:\\The other copy");

bool IsTemporary(LPCSTR name)
{
    return std::string(name).find(".tmp") != std::string::npos;
}

bool Refuse(int& times)
{
    if (times == 0)
        return false;
    --times;
    SetLastError(refusals.Error);
    return true;
}

BOOL WINAPI RefusingMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    if (IsTemporary(from) && Refuse(refusals.MovesOfTheNewFile))
        return FALSE;
    return ::MoveFileExA(from, to, flags);
}

HANDLE WINAPI RefusingCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if ((access & GENERIC_WRITE) && !IsTemporary(name) && Refuse(refusals.OpensForWriting))
        return INVALID_HANDLE_VALUE;
    return ::CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI NameTakingReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                                   LPVOID reserved)
{
    if (!refusals.NameTakenDuringTheReplacement)
        return ::ReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
    ::MoveFileExA(replaced, backup, MOVEFILE_REPLACE_EXISTING);
    WriteWholeFile(replaced, RecordBytes(otherCopysRecord));
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return FALSE;
}

VOID WINAPI CountedSleep(DWORD milliseconds)
{
    refusals.Pauses.push_back(milliseconds);
}

TFileReplaceCalls RefusingCalls()
{
    TFileReplaceCalls calls;
    calls.MoveFileExA = RefusingMoveFileExA;
    calls.CreateFileA = RefusingCreateFileA;
    calls.ReplaceFileA = NameTakingReplaceFileA;
    calls.Sleep = CountedSleep;
    return calls;
}

class SaveRefusedForAMoment : public ::testing::Test {
protected:
    void SetUp() override { refusals = TRefusals{}; }

    // The save's report: empty when it saved.
    std::string Save()
    {
        return SaveFailure([&] { SaveSettingsRecord(new_, path_); });
    }
    std::string Reported(DWORD error) const
    {
        return "Cannot save the settings to \"" + path_ + "\". " + SystemErrorMessage(error);
    }
    static std::vector<DWORD> PausesOf100Ms(std::size_t count) { return std::vector<DWORD>(count, 100); }

    TReplacedCalls<TFileReplaceCalls> standIns_{RefusingCalls()};
    TTempFolder folder_;
    const std::string path_ = folder_ / "Velmora.cfg";
    const Bytes old_ = Pattern(2049);
    const TSettingsRecord new_ = RecordNaming("C:\\New");
};

TEST_F(SaveRefusedForAMoment, OnlyTheRefusalsOfAnotherProgramsHoldAreTriedAgain)
{
    struct TCase {
        DWORD error;
        bool triedAgain;
    };
    const TCase cases[] = {
        {ERROR_ACCESS_DENIED, true},  // the name held open, or being deleted, by the other program
        {ERROR_SHARING_VIOLATION, true}, {ERROR_LOCK_VIOLATION, true}, {ERROR_UNABLE_TO_REMOVE_REPLACED, true},
        {ERROR_DISK_FULL, false},        {ERROR_WRITE_PROTECT, false}, {ERROR_INVALID_NAME, false},
        {ERROR_PATH_NOT_FOUND, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(SystemErrorMessage(c.error));
        DeleteFileA(path_.c_str());
        refusals = TRefusals{};
        refusals.Error = c.error;
        refusals.MovesOfTheNewFile = 1;  // the first save moves the new file into place

        const std::string failure = Save();
        if (c.triedAgain) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(refusals.Pauses, PausesOf100Ms(1));
            EXPECT_EQ(ReadWholeFile(path_), RecordBytes(new_));
            EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"});
        } else {
            EXPECT_EQ(failure, Reported(c.error));
            EXPECT_TRUE(refusals.Pauses.empty());
            EXPECT_TRUE(folder_.FileNames().empty()) << "no temporary file is left";
        }
    }
}

TEST_F(SaveRefusedForAMoment, FiveTriesAtMostThenTheRefusalIsReportedAsBefore)
{
    struct TCase {
        int refusals;
        bool saved;
    };
    for (const TCase& c : {TCase{4, true}, TCase{5, false}, TCase{50, false}}) {
        SCOPED_TRACE(std::to_string(c.refusals) + " refusals");
        WriteWholeFile(path_, old_);
        refusals = TRefusals{};
        refusals.Error = ERROR_ACCESS_DENIED;
        // The old file is replaced: every try's ReplaceFileA finds the name
        // taken, and the move of the new file over it is refused.
        refusals.NameTakenDuringTheReplacement = true;
        refusals.MovesOfTheNewFile = c.refusals;

        const std::string failure = Save();
        EXPECT_EQ(failure, c.saved ? "" : Reported(ERROR_ACCESS_DENIED));
        EXPECT_EQ(refusals.Pauses, PausesOf100Ms(c.saved ? c.refusals : 4));
        // Refused to the end, the other copy's save is the one that stays.
        EXPECT_EQ(ReadWholeFile(path_), RecordBytes(c.saved ? new_ : otherCopysRecord));
        EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"}) << "no temporary or backup file";
    }
}

TEST_F(SaveRefusedForAMoment, AWriteInPlaceIsTriedAgainToo)
{
    // The file has a second name, or a viewer holds it open sharing reading
    // and writing: the record goes over it in place, and the open for
    // writing is what another program refuses for a moment.
    for (const bool secondName : {true, false}) {
        SCOPED_TRACE(secondName ? "a second name" : "held by a viewer");
        TTempFolder folder;
        const std::string path = folder / "Velmora.cfg";
        WriteWholeFile(path, old_);
        if (secondName) {
            ASSERT_TRUE(CreateHardLinkA((folder / "Second name.cfg").c_str(), path.c_str(), nullptr));
        }
        HANDLE viewer = secondName ? INVALID_HANDLE_VALUE
                                   : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_EQ(secondName, viewer == INVALID_HANDLE_VALUE);
        refusals = TRefusals{};
        refusals.Error = ERROR_SHARING_VIOLATION;
        refusals.OpensForWriting = 2;

        EXPECT_EQ(SaveFailure([&] { SaveSettingsRecord(new_, path); }), "");
        if (viewer != INVALID_HANDLE_VALUE)
            CloseHandle(viewer);
        EXPECT_EQ(refusals.Pauses, PausesOf100Ms(2));
        EXPECT_EQ(ReadWholeFile(path), RecordBytes(new_));
        if (secondName) {
            EXPECT_EQ(ReadWholeFile(folder / "Second name.cfg"), RecordBytes(new_));
        }
        EXPECT_EQ(folder.FileNames().size(), secondName ? 2u : 1u) << "no temporary file is left";
    }
}

TEST_F(SaveRefusedForAMoment, AReadOnlyFileIsRefusedAtOnce)
{
    WriteWholeFile(path_, old_);
    SetReadOnly(path_, true);
    EXPECT_EQ(Save(), Reported(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(refusals.Pauses.empty());
    SetReadOnly(path_, false);
    EXPECT_EQ(ReadWholeFile(path_), old_);
    EXPECT_EQ(folder_.FileNames(), std::vector<std::string>{"Velmora.cfg"});
}

// ---------------------------------------------------------------------------
// Two processes of this program save the same file at the same instants, as
// two copies of Velmora do when both switches are clicked at once. The test
// starts itself twice as the copies; they meet through a few named objects.

constexpr const char* kCopyVariable = "VELMORA_SAVING_COPY";  // "<parent id> <copy 0 or 1> <pairs> <path>"
constexpr int kPairs = 50;

std::string Name(DWORD parent, const std::string& what)
{
    return "VelmoraSavingCopies" + std::to_string(parent) + what;
}

// The instant of the next pair, on the performance counter (one clock for
// every process), that the parent writes before it lets the copies go.
struct TSharedInstant {
    volatile LONGLONG Instant;
};

// The record that copy (0 or 1) saves at pair: each copy's and each pair's
// differs from the others.
TSettingsRecord CopysRecord(int copy, int pair)
{
    TSettingsRecord record = RecordNaming(copy == 0 ? "C:\\First copy" : "C:\\Second copy");
    CopyToField(record.SelectedFile, "C:\\Pictures\\pair " + std::to_string(pair) + ".bmp");
    record.RandomAtStart = static_cast<unsigned char>(pair % 2);
    return record;
}

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// One copy, started by the test below with kCopyVariable set.
TEST(SaveBesideASecondCopy, DISABLED_OneCopySavesAtEachInstant)
{
    const char* setting = std::getenv(kCopyVariable);
    if (!setting)
        GTEST_SKIP() << "started only as a copy by SaveBesideASecondCopy.EveryPairLandsAndLeavesAWholeRecord";
    const std::string text = setting;
    const std::size_t first = text.find(' ');
    const std::size_t second = text.find(' ', first + 1);
    const std::size_t third = text.find(' ', second + 1);
    const DWORD parent = std::strtoul(text.c_str(), nullptr, 10);
    const int copy = std::atoi(text.c_str() + first + 1);
    const int pairs = std::atoi(text.c_str() + second + 1);
    const std::string path = text.substr(third + 1);

    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, Name(parent, "Go" + std::to_string(copy)).c_str());
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, Name(parent, "Done" + std::to_string(copy)).c_str());
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, Name(parent, "Instant").c_str());
    ASSERT_TRUE(go && done && mapping);
    const auto* shared = static_cast<const TSharedInstant*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(shared, nullptr);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int pair = 0; pair < pairs; ++pair) {
        ASSERT_EQ(WaitForSingleObject(go, 30000), WAIT_OBJECT_0) << "pair " << pair;
        // The second copy a little later at each pair, from 0 to 1.75 ms, so
        // that its steps meet each step of the first one's.
        const LONGLONG instant = shared->Instant + copy * (pair % 8) * frequency.QuadPart / 4000;
        while (Now() < instant) {
        }
        const std::string failure = SaveFailure([&] { SaveSettingsRecord(CopysRecord(copy, pair), path); });
        EXPECT_EQ(failure, "") << "copy " << copy << ", pair " << pair;
        SetEvent(done);
    }
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
    CloseHandle(done);
    CloseHandle(go);
}

TEST(SaveBesideASecondCopy, EveryPairLandsAndLeavesAWholeRecord)
{
    TTempFolder folder;
    const std::string path = folder / "Velmora.cfg";
    WriteWholeFile(path, Pattern(2049));
    const DWORD parent = GetCurrentProcessId();
    HANDLE go[2];
    HANDLE done[2];
    for (int copy = 0; copy < 2; ++copy) {
        go[copy] = CreateEventA(nullptr, FALSE, FALSE, Name(parent, "Go" + std::to_string(copy)).c_str());
        done[copy] = CreateEventA(nullptr, FALSE, FALSE, Name(parent, "Done" + std::to_string(copy)).c_str());
    }
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TSharedInstant),
                                        Name(parent, "Instant").c_str());
    auto* shared = static_cast<TSharedInstant*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(shared, nullptr);

    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command =
        std::string("\"") + exe + "\" --gtest_also_run_disabled_tests --gtest_filter=SaveBesideASecondCopy.DISABLED_*";
    PROCESS_INFORMATION copies[2]{};
    for (int copy = 0; copy < 2; ++copy) {
        const std::string setting =
            std::to_string(parent) + " " + std::to_string(copy) + " " + std::to_string(kPairs) + " " + path;
        SetEnvironmentVariableA(kCopyVariable, setting.c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &copies[copy]));
    }
    SetEnvironmentVariableA(kCopyVariable, nullptr);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int firstCopyLast = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        shared->Instant = Now() + frequency.QuadPart / 50;  // 20 ms on: both copies are waiting by then
        SetEvent(go[0]);
        SetEvent(go[1]);
        ASSERT_EQ(WaitForMultipleObjects(2, done, TRUE, 30000), WAIT_OBJECT_0) << "pair " << pair;
        // Both saves have landed: the file is one whole record, of either copy.
        const Bytes file = ReadWholeFile(path);
        const bool first = file == RecordBytes(CopysRecord(0, pair));
        EXPECT_TRUE(first || file == RecordBytes(CopysRecord(1, pair)))
            << "pair " << pair << ": " << file.size() << " bytes of neither copy";
        firstCopyLast += first ? 1 : 0;
    }
    for (PROCESS_INFORMATION& copy : copies) {
        EXPECT_EQ(WaitForSingleObject(copy.hProcess, 30000), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        GetExitCodeProcess(copy.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u) << "a copy's save failed (its output above says which)";
        CloseHandle(copy.hThread);
        CloseHandle(copy.hProcess);
    }
    EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"Velmora.cfg"}) << "no temporary or backup file";
    std::printf("the first copy saved last in %d of %d pairs\n", firstCopyLast, kPairs);
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
    for (int copy = 0; copy < 2; ++copy) {
        CloseHandle(go[copy]);
        CloseHandle(done[copy]);
    }
}

}  // namespace
