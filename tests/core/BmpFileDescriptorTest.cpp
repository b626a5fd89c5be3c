// A bitmap file opened while the process has no standard input: the system
// then gives the file descriptor 0, which is as good as any other.
#include "BmpDecoder.h"
#include "BmpFile.h"
#include "BmpTestChecks.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

namespace {

// Closes standard input for its lifetime and gives it back afterwards.
class TWithoutStandardInput {
public:
    TWithoutStandardInput() : saved_(::fcntl(0, F_DUPFD_CLOEXEC, 3)) { ::close(0); }
    ~TWithoutStandardInput()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        }
    }
    TWithoutStandardInput(const TWithoutStandardInput&) = delete;
    TWithoutStandardInput& operator=(const TWithoutStandardInput&) = delete;

private:
    int saved_;
};

}  // namespace

TEST(BmpFileDescriptor, AFileOpenedAsDescriptorZeroIsReadLikeAnyOther)
{
    TTempFolder folder;
    std::mt19937 random(33);
    const TMadePicture made = MakeRandomPicture(random, 9, 4, 0);
    WriteWholeFile(folder / "zero.bmp", made.File);

    TBitmap32 picture;
    {
        TWithoutStandardInput closed;
        ASSERT_EQ(-1, ::fcntl(0, F_GETFD)) << "standard input is closed";
        TBmpFile file(folder / "zero.bmp");
        EXPECT_EQ(made.File.size(), file.Size());
        DecodeBmp(file, picture);
    }
    ASSERT_EQ(9, picture.Width());
    EXPECT_TRUE(std::vector<TColor32>(picture.Pixels(), picture.Pixels() + picture.PixelCount()) == made.Expected);
}
#endif
