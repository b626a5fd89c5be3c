// The portable build's save of a settings file that is a symbolic link or
// one of two hard links: the real file gets the record, every name sees it,
// the link stays a link and no other file is left. (The Windows build's own
// cases, under Wine: FileLinksWindowsTest.cpp.)
#ifndef _WIN32

#include "SettingsRecord.h"
#include "SettingsTestRecords.h"
#include "SystemError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsSymbolicLink(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(SettingsSaveThroughLinks, TheRealFileGetsTheRecordThroughEveryName)
{
    struct TCase {
        const char* what;
        bool hardLink;  // else a symbolic link
        std::size_t oldSize;
    };
    for (const TCase& c : {TCase{"a symbolic link", false, 2049}, TCase{"a hard link", true, 2049},
                           TCase{"a hard link to a longer file", true, 5000}}) {
        SCOPED_TRACE(c.what);
        TTempFolder folder;
        const std::string real = folder / "real.cfg";
        const std::string path = folder / "Velmora.cfg";
        WriteWholeFile(real, Bytes(c.oldSize, 0x5a));
        ASSERT_EQ(c.hardLink ? link(real.c_str(), path.c_str()) : symlink("real.cfg", path.c_str()), 0);
        const TSettingsRecord record = RecordNaming("/new");

        EXPECT_EQ("", SaveFailure([&] { SaveSettingsRecord(record, path); }));
        EXPECT_EQ(ReadWholeFile(real), RecordBytes(record));
        EXPECT_EQ(ReadWholeFile(path), RecordBytes(record));
        EXPECT_EQ(IsSymbolicLink(path), !c.hardLink);
        EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"Velmora.cfg", "real.cfg"}));
    }
}

TEST(SettingsSaveThroughLinks, AReadOnlyHardLinkedFileIsRefusedAndKeepsItsContent)
{
    TTempFolder folder;
    const std::string real = folder / "real.cfg";
    const std::string path = folder / "Velmora.cfg";
    const Bytes before(2049, 0x5a);
    WriteWholeFile(real, before);
    ASSERT_EQ(link(real.c_str(), path.c_str()), 0);
    SetReadOnly(real, true);

    const std::string failure = SaveFailure([&] { SaveSettingsRecord(RecordNaming("/new"), path); });
    EXPECT_EQ(failure.rfind("Cannot save the settings to \"" + path + "\". ", 0), 0u) << failure;
    SetReadOnly(real, false);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"Velmora.cfg", "real.cfg"}));
}

// The process may write files up to a given size while the object lives,
// as a full disk would let it: a write past it fails with EFBIG.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) : previousSignal_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int);
};

TEST(SettingsSaveThroughLinks, AnInPlaceWriteThatFailsPartWayPutsTheOldBytesBack)
{
    TTempFolder folder;
    const std::string real = folder / "real.cfg";
    const std::string path = folder / "Velmora.cfg";
    const Bytes before = Pattern(100);
    WriteWholeFile(real, before);
    ASSERT_EQ(link(real.c_str(), path.c_str()), 0);

    std::string failure;
    {
        TFileSizeLimit limit(1000);  // the record's first 1000 bytes go, the rest does not
        failure = SaveFailure([&] { SaveSettingsRecord(RecordNaming("/new"), path); });
    }
    EXPECT_EQ("Cannot save the settings to \"" + path + "\". " + SystemErrorMessage(EFBIG), failure);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(ReadWholeFile(real), before);
    EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"Velmora.cfg", "real.cfg"}));
}

}  // namespace

#endif
