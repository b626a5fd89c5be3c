// The tests' own file helpers: a file that a test reads and that is not
// there fails the test with its name, never reads as a file of no bytes.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(TestFiles, AMissingFileIsAnErrorThatNamesItAndAnEmptyOneReadsAsNoBytes)
{
    TTempFolder folder;
    const std::string missing = folder / "missing.bmp";
    try {
        ReadWholeFile(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot open the file \"" + missing + "\": it is missing");
    }

    WriteWholeFile(folder / "empty.bmp", {});
    EXPECT_TRUE(ReadWholeFile(folder / "empty.bmp").empty());
}

}  // namespace
