/*
 * These tests drive the settings record and its file through the same calls a program would make:
 * filling fields, loading, and saving on apply or on a switch change. Most work in a temporary
 * folder of their own, save a record, then compare the raw file bytes or a reloaded record with
 * what was stored. Failing saves run through SaveFailure, which turns the thrown message into
 * text, and the tests then check that the old file is intact. Together they pin a layout of 2049
 * bytes whose last byte, at offset 2048, is the switch.
 */
#include "SettingsRecord.h"
#include "SettingsFileCalls.h"
#include "SettingsTestRecords.h"
#include "SystemError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Clears every byte, not just the start of each text, because the tests compare whole records byte
// by byte and leftover stack contents would make them differ.
TSettingsRecord ZeroRecord()
{
    TSettingsRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// The settings file's write as a full disk makes it: only the first bytes go.
std::size_t bytesBeforeTheWriteStops = 0;
// Passes fwrite an element size of 1, so the result counts bytes: with a stop at 1024, a 2049-byte
// record puts 1024 bytes in the file and returns 1024.
std::size_t WriteStoppingShort(const void* data, std::size_t size, std::size_t count, std::FILE* file)
{
    return std::fwrite(data, 1, std::min(size * count, bytesBeforeTheWriteStops), file);
}

}  // namespace

TEST(SettingsPath, JoinsStartDirAndFileNameAsTheyStand)
{
    EXPECT_EQ(SettingsFilePath("C:\\Pictures"), "C:\\Pictures\\Velmora.cfg");
    EXPECT_EQ(SettingsFilePath("C:\\"), "C:\\\\Velmora.cfg");  // a drive root: two backslashes
    EXPECT_EQ(SettingsFilePath(""), "\\Velmora.cfg");          // a start directory that did not fit
}

TEST(SettingsFields, CopyWritesTextAndOneNulAndKeepsTheTail)
{
    TSettingsRecord record = ZeroRecord();
    const std::string longer = "C:\\Wallpapers\\Mountains\\ab.bmp";  // 30 characters
    const std::string shorter = "C:\\b\\c.bmp";                      // 10 characters
    ASSERT_EQ(longer.size(), 30u);
    ASSERT_EQ(shorter.size(), 10u);

    ASSERT_TRUE(CopyToField(record.SelectedFile, longer));
    ASSERT_TRUE(CopyToField(record.SelectedFile, shorter));

    // Eleven bytes take in the ten characters and the terminator written at index 10.
    EXPECT_EQ(std::memcmp(record.SelectedFile, "C:\\b\\c.bmp\0", 11), 0);
    EXPECT_EQ(std::string(record.SelectedFile + 11, 19), longer.substr(11));  // characters 12 to 30
    // Index 30 is the terminator of the longer text, which the shorter copy never reached.
    EXPECT_EQ(record.SelectedFile[30], '\0');
    EXPECT_EQ(FieldText(record.SelectedFile), shorter);
    EXPECT_EQ(FieldText(record.ImageDir), "");  // the neighbour is untouched
}

TEST(SettingsFields, TextOfAFieldWithoutNulIsAllItsBytes)
{
    TSettingsRecord record = ZeroRecord();
    // Leaves the field with no terminator, so reading its text must stop at the field's size and
    // not run on into other bytes of the record.
    std::memset(record.ImageDir, 'A', sizeof record.ImageDir);
    CopyToField(record.SelectedFile, "C:\\x.bmp");

    EXPECT_EQ(FieldText(record.ImageDir), std::string(1024, 'A'));
    EXPECT_EQ(FieldText(record.SelectedFile), "C:\\x.bmp");
}

TEST(SettingsFields, TextThatDoesNotFitIsRefusedAndChangesNothing)
{
    TSettingsRecord record = ZeroRecord();
    CopyToField(record.ImageDir, "C:\\kept");
    // The limit is 1023 characters, since the terminator takes the last of the field's 1024 bytes.
    EXPECT_TRUE(FitsField(std::string(1023, 'x')));
    EXPECT_FALSE(CopyToField(record.ImageDir, std::string(1024, 'x')));
    EXPECT_EQ(FieldText(record.ImageDir), "C:\\kept");
    EXPECT_EQ(record.SelectedFile[0], '\0');
}

TEST(SettingsLoad, FileSizesFillTheRecordAsFarAsTheyReach)
{
    struct Case {
        const char* name;
        std::size_t size;
    };
    for (const Case& c : {Case{"empty", 0}, Case{"short", 100}, Case{"exact", 2049}, Case{"long", 5000}}) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        Bytes content(c.size);
        // Values run from 1 to 251 and are never zero, so a loaded byte can't be mistaken for one
        // the load left cleared. The period doesn't divide 1024, so a shift by one field would
        // show too: byte 1024 holds 21, not 1.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<unsigned char>(1 + i % 251);
        WriteWholeFile(folder / "Velmora.cfg", content);

        TSettingsRecord record = ZeroRecord();
        // Even an empty file counts as loaded; only a missing one gives false, as the next test
        // shows.
        ASSERT_TRUE(LoadSettingsRecord(record, folder / "Velmora.cfg"));

        // For 100 bytes this is 100 pattern bytes and 1949 zeros; for 5000 it is the first 2049
        // and the rest is ignored.
        Bytes expected(sizeof record, 0);
        std::copy_n(content.begin(), std::min(content.size(), expected.size()), expected.begin());
        EXPECT_EQ(RecordBytes(record), expected);
    }
}

TEST(SettingsLoad, MissingFileLeavesTheRecordAsItWas)
{
    TTempFolder folder;
    TSettingsRecord record = ZeroRecord();
    CopyToField(record.ImageDir, "C:\\before");
    EXPECT_FALSE(LoadSettingsRecord(record, folder / "Velmora.cfg"));
    EXPECT_EQ(FieldText(record.ImageDir), "C:\\before");
}

TEST(SettingsLoad, AnyNonZeroSwitchByteReadsAsOnAndSavesBackAsOne)
{
    for (unsigned char stored : {1, 2, 255}) {
        SCOPED_TRACE(static_cast<int>(stored));
        TTempFolder folder;
        Bytes content(2049, 0);
        content[2048] = stored;
        WriteWholeFile(folder / "Velmora.cfg", content);

        TSettingsRecord record = ZeroRecord();
        ASSERT_TRUE(LoadSettingsRecord(record, folder / "Velmora.cfg"));
        EXPECT_TRUE(IsRandomAtStart(record));

        // The switch passes through a bool here, which is what turns a stored 2 or 255 into 1; the
        // load itself keeps the byte as it was.
        SaveOnSwitchChange(record, folder / "Velmora.cfg", IsRandomAtStart(record));
        EXPECT_EQ(ReadWholeFile(folder / "Velmora.cfg")[2048], 1);
    }
}

TEST(SettingsSave, SwitchChangeBeforeAnyApplyWritesZeroFieldsAndTheSwitch)
{
    for (bool on : {true, false}) {
        TTempFolder folder;
        TSettingsRecord record = ZeroRecord();
        SaveOnSwitchChange(record, folder / "Velmora.cfg", on);
        Bytes expected(2049, 0);
        expected[2048] = on ? 1 : 0;
        EXPECT_EQ(ReadWholeFile(folder / "Velmora.cfg"), expected);
    }
}

TEST(SettingsSave, ApplyStoresFolderFileAndSwitchInExactly2049Bytes)
{
    TTempFolder folder;
    const std::string path = folder / "Velmora.cfg";
    WriteWholeFile(path, Bytes(5000, 0xAB));  // a longer file is replaced by exactly one record

    TSettingsRecord record = ZeroRecord();
    SaveOnApply(record, path, "C:\\Pictures\\Wallpapers", "C:\\Pictures\\Wallpapers\\sea.bmp", true);
    Bytes bytes = ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 2049u);
    // The file is the record's memory image, so any change to the struct's layout changes the file
    // format.
    EXPECT_EQ(bytes, RecordBytes(record));

    TSettingsRecord reread = ZeroRecord();
    ASSERT_TRUE(LoadSettingsRecord(reread, path));
    EXPECT_EQ(FieldText(reread.ImageDir), "C:\\Pictures\\Wallpapers");
    EXPECT_EQ(FieldText(reread.SelectedFile), "C:\\Pictures\\Wallpapers\\sea.bmp");
    EXPECT_EQ(reread.RandomAtStart, 1);

    // Apply with nothing selected: an empty file name, the folder still stored.
    SaveOnApply(record, path, "D:\\Other", "", false);
    // Reuses the record that still holds the first apply's texts, so an empty file name here must
    // have come from the file.
    ASSERT_TRUE(LoadSettingsRecord(reread, path));
    EXPECT_EQ(FieldText(reread.ImageDir), "D:\\Other");
    EXPECT_EQ(FieldText(reread.SelectedFile), "");
    EXPECT_EQ(reread.RandomAtStart, 0);
    EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"Velmora.cfg"});
}

TEST(SettingsSave, SwitchChangeKeepsTheFolderAndFileOfTheLastApply)
{
    TTempFolder folder;
    const std::string path = folder / "Velmora.cfg";
    TSettingsRecord record = ZeroRecord();
    SaveOnApply(record, path, "C:\\A", "C:\\A\\one.bmp", true);
    // No paths are passed: the folder and file come from the record in memory, and the whole
    // record is written again.
    SaveOnSwitchChange(record, path, false);

    TSettingsRecord reread = ZeroRecord();
    ASSERT_TRUE(LoadSettingsRecord(reread, path));
    EXPECT_EQ(FieldText(reread.ImageDir), "C:\\A");
    EXPECT_EQ(FieldText(reread.SelectedFile), "C:\\A\\one.bmp");
    EXPECT_EQ(reread.RandomAtStart, 0);
}

TEST(SettingsSave, ApplyWithATooLongPathIsRefusedAndChangesNothing)
{
    TTempFolder folder;
    const std::string path = folder / "Velmora.cfg";
    TSettingsRecord record = ZeroRecord();
    SaveOnApply(record, path, "C:\\A", "C:\\A\\one.bmp", true);
    const Bytes before = ReadWholeFile(path);
    const TSettingsRecord recordBefore = record;

    // The folder fits and the file path has 1109 characters. Both lengths therefore have to be
    // checked before the first field is changed, or the record would keep a new folder beside an
    // old file.
    const std::string failure =
        SaveFailure([&] { SaveOnApply(record, path, "C:\\A", "C:\\A\\" + std::string(1100, 'n') + ".bmp", false); });
    EXPECT_EQ("Cannot save the settings to \"" + path +
                  "\". A path is longer than the settings file can hold (1023 characters).",
              failure);
    EXPECT_EQ(RecordBytes(record), RecordBytes(recordBefore));
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(SettingsSave, AWriteThatStopsShortAtAnyByteKeepsThePreviousFileWhole)
{
    TTempFolder folder;
    const std::string path = folder / "Velmora.cfg";
    TSettingsRecord old = ZeroRecord();
    SaveOnApply(old, path, "C:\\Old", "C:\\Old\\old.bmp", true);
    const Bytes before = ReadWholeFile(path);

    // Differs from the saved record, so bytes of it reaching the settings file would show in the
    // comparison.
    TSettingsRecord changed = ZeroRecord();
    CopyToField(changed.ImageDir, "C:\\New");
    // The stops cover nothing written, a single byte, half the texts, and the last two bytes; at
    // 2048 only the switch is missing.
    for (std::size_t stopAt :
         {std::size_t{0}, std::size_t{1}, std::size_t{1024}, std::size_t{2047}, std::size_t{2048}}) {
        SCOPED_TRACE(stopAt);
        bytesBeforeTheWriteStops = stopAt;
        TSettingsFileCalls stoppingShort;
        stoppingShort.Write = WriteStoppingShort;
        TReplacedCalls<TSettingsFileCalls> replaced(stoppingShort);
        const std::string failure = SaveFailure([&] { SaveSettingsRecord(changed, path); });
        EXPECT_EQ(failure.rfind("Cannot save the settings to \"" + path + "\". ", 0), 0u) << failure;
        // A shortened fwrite that succeeds need not set a system error, so the wording of the
        // reason is left open.
        EXPECT_GT(failure.size(), ("Cannot save the settings to \"" + path + "\". ").size()) << "a reason follows";
        EXPECT_EQ(ReadWholeFile(path), before);
        EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"Velmora.cfg"});  // no temporary file left
    }
}

TEST(SettingsSave, AReadOnlyFileIsReportedAndKeepsItsContent)
{
    TTempFolder folder;
    const std::string path = folder / "Velmora.cfg";
    TSettingsRecord record = ZeroRecord();
    SaveOnApply(record, path, "C:\\Old", "", true);
    const Bytes before = ReadWholeFile(path);
    SetReadOnly(path, true);

    const std::string failure = SaveFailure([&] { SaveOnApply(record, path, "C:\\New", "C:\\New\\x.bmp", false); });
    // Lifted before the checks, because Windows will not delete a read-only file and this folder
    // is temporary.
    SetReadOnly(path, false);

    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    EXPECT_EQ(ReadWholeFile(path), before);
    // Unlike a path that is too long, which is refused before the record changes, a failed write
    // comes after the fields are filled.
    EXPECT_EQ(FieldText(record.ImageDir), "C:\\New");  // the record in memory is still updated
    EXPECT_EQ(record.RandomAtStart, 0);
    EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"Velmora.cfg"});
}

TEST(SettingsSave, AMissingFolderIsReportedWithTheSystemsReason)
{
    TTempFolder folder;
    const std::string path = folder / "gone/Velmora.cfg";
    TSettingsRecord record = ZeroRecord();
    const std::string failure = SaveFailure([&] { SaveOnSwitchChange(record, path, true); });
#ifdef _WIN32
    // Windows gives 3 when a folder in the path is missing and 2 when only the file is.
    const std::string reason = SystemErrorMessage(3);  // ERROR_PATH_NOT_FOUND
#else
    const std::string reason = SystemErrorMessage(ENOENT);
#endif
    EXPECT_EQ("Cannot save the settings to \"" + path + "\". " + reason, failure);
    EXPECT_EQ(record.RandomAtStart, 1);
}
