// A save that the system refuses, at whichever step, reports the system's own
// reason after the settings file's path, and leaves no temporary file.
#include "SettingsRecord.h"
#include "SettingsTestRecords.h"
#include "SystemError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>

// Runs one switch-change save per case in a fresh folder and compares the entire message, built
// from the errno value the case names.
TEST(SettingsSaveReason, EachRefusedStepGivesTheSystemsReason)
{
    struct Case {
        const char* Name;
        const char* File;  // the settings file, inside the test's folder
        // Returns void, as ASSERT_EQ requires; a failed assertion inside leaves only this
        // function, not the test.
        std::function<void(const TTempFolder&)> Prepare;
        int Error;
    };
    const Case cases[] = {
        {"the folder is missing (the temporary file cannot be made)", "gone/Velmora.cfg", [](const TTempFolder&) {},
         ENOENT},
        {"the folder is a file", "file/Velmora.cfg",
         [](const TTempFolder& folder) {
             // A plain file stands where the path needs a folder, which gives ENOTDIR rather than
             // ENOENT.
             WriteWholeFile(folder / "file", {1, 2, 3});
         },
         ENOTDIR},
        {"the settings file is a folder (the temporary file cannot replace it)", "Velmora.cfg",
         [](const TTempFolder& folder) { ASSERT_EQ(0, mkdir((folder / "Velmora.cfg").c_str(), 0755)); }, EISDIR},
        {"the settings file is read-only", "Velmora.cfg",
         [](const TTempFolder& folder) {
             // POSIX rename asks for write permission on the folder, not on the file being
             // replaced, so EACCES depends on the save heeding the file's own mode.
             WriteWholeFile(folder / "Velmora.cfg", {0});
             SetReadOnly(folder / "Velmora.cfg", true);
         },
         EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        c.Prepare(folder);
        // Listed after Prepare, so what the case itself put there is expected to remain.
        const std::vector<std::string> before = folder.FileNames();
        const std::string path = folder / c.File;
        TSettingsRecord record;
        std::memset(&record, 0, sizeof record);
        errno = EINTR;  // a reason left over from before must not show
        const std::string failure = SaveFailure([&] { SaveOnSwitchChange(record, path, true); });
        EXPECT_EQ("Cannot save the settings to \"" + path + "\". " + SystemErrorMessage(c.Error), failure);
        EXPECT_EQ(before, folder.FileNames()) << "no temporary file is left";
        // The first two cases have no such file directly in the folder, so there is nothing to
        // make writable again.
        if (FileExists(folder / "Velmora.cfg"))
            SetReadOnly(folder / "Velmora.cfg", false);
    }
}
#endif
