// A view that changes only its width, only its height, or both: the picture
// is made again at the new size each time, from its file where it has one
// and from the picture shown where it has none.
#include "BmpTestFiles.h"
#include "LinearResampler.h"
#include "TestFiles.h"
#include "ViewPicture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<TColor32> PixelsOf(const TBitmap32& bitmap)
{
    return {bitmap.Pixels(), bitmap.Pixels() + bitmap.PixelCount()};
}

struct TNewSize {
    const char* Name;
    int Width;
    int Height;
};

// From 305 x 273: one side at a time, then both, then back.
constexpr TNewSize kNewSizes[] = {
    {"wider only", 400, 273}, {"narrower only", 200, 273}, {"taller only", 200, 300},
    {"lower only", 200, 100}, {"both", 305, 273},
};

class ViewPictureResizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937 random(31);
        file_ = MakeRandomPicture(random, 320, 240, 0).File;
        whole_ = DecodeBmp(file_.data(), file_.size());
        WriteWholeFile(folder_ / "shown.bmp", file_);
    }

    TTempFolder folder_;
    std::vector<std::uint8_t> file_;
    TBitmap32 whole_;
};

TEST_F(ViewPictureResizeTest, AFileIsReadAgainAtEveryNewSizeWhicheverSideChanged)
{
    TViewPicture view;
    view.Load(folder_ / "shown.bmp", 305, 273);
    for (const TNewSize& size : kNewSizes) {
        SCOPED_TRACE(size.Name);
        view.Resize(size.Width, size.Height);
        ASSERT_EQ(size.Width, view.Shown().Width());
        ASSERT_EQ(size.Height, view.Shown().Height());
        EXPECT_TRUE(PixelsOf(TLinearResampler::Stretch(whole_, size.Width, size.Height)) == PixelsOf(view.Shown()));
        EXPECT_EQ(320, view.Width());
        EXPECT_EQ(240, view.Height());
    }
}

TEST_F(ViewPictureResizeTest, APictureWithoutAFileIsStretchedToEveryNewSizeWhicheverSideChanged)
{
    TMemorySource bytes(file_.data(), file_.size());
    TViewPicture view;
    view.Load(bytes, 305, 273);
    TBitmap32 expected = TLinearResampler::Stretch(whole_, 305, 273);
    for (const TNewSize& size : kNewSizes) {
        SCOPED_TRACE(size.Name);
        view.Resize(size.Width, size.Height);
        expected = TLinearResampler::Stretch(expected, size.Width, size.Height);
        ASSERT_EQ(size.Width, view.Shown().Width());
        ASSERT_EQ(size.Height, view.Shown().Height());
        EXPECT_TRUE(PixelsOf(expected) == PixelsOf(view.Shown()));
    }
}

}  // namespace
