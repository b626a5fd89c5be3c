// Sizes with no pixels (a side of zero or below): the bitmap is empty, and a
// stretch to or from it, a picture read into it and a view of that size make
// nothing and fail nowhere.
#include "BmpTestChecks.h"
#include "BmpTestFiles.h"
#include "LinearResampler.h"
#include "StreamedStretch.h"
#include "ViewPicture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Puts one list of sizes through bitmaps, the resampler, the BMP reader and a view picture, with a
// trace for each size so that a failure names it. The stretch and read tests also check what has
// to survive an empty size: a target keeps its pixels, and the file's own width and height are
// still reported.
struct TSize {
    int Width;
    int Height;
};

// Zero on one side, zero on both, and negative sides. {-3, -3} matters on its own: its product is
// a positive 9, so a check on width times height alone would take it for a real bitmap.
constexpr TSize kEmptySizes[] = {{0, 0}, {0, 5}, {5, 0}, {0, 1}, {1, 0}, {-1, 5}, {5, -1}, {-3, -3}};

std::string Name(TSize size)
{
    return std::to_string(size.Width) + " x " + std::to_string(size.Height);
}

}  // namespace

TEST(EmptySizes, ABitmapOfNoPixelsIsEmptyWhicheverSideIsZero)
{
    for (TSize size : kEmptySizes) {
        SCOPED_TRACE(Name(size));
        TBitmap32 bitmap(size.Width, size.Height);
        EXPECT_TRUE(bitmap.Empty());
        // Both sides read 0 even where one was given as 5: a size of 0 x 5 does not keep its
        // height.
        EXPECT_EQ(0, bitmap.Width());
        EXPECT_EQ(0, bitmap.Height());
        EXPECT_EQ(0u, bitmap.PixelCount());

        // Starts with 16 pixels, so the emptiness checked below has to come from SetSize and not
        // from construction.
        TBitmap32 resized(4, 4);
        resized.SetSize(size.Width, size.Height);
        EXPECT_TRUE(resized.Empty());
        EXPECT_EQ(0u, resized.PixelCount());
    }
}

TEST(EmptySizes, AStretchToOrFromNoPixelsMakesNothing)
{
    TBitmap32 picture(7, 5);
    picture.Fill(0xFF123456);
    for (TSize size : kEmptySizes) {
        SCOPED_TRACE(Name(size));
        for (TCodePath path : {TCodePath::Portable, TCodePath::Fastest}) {
            EXPECT_TRUE(TLinearResampler::Stretch(picture, size.Width, size.Height, path).Empty());
            const TBitmap32 none(size.Width, size.Height);
            TBitmap32 target(3, 2);
            target.Fill(0xFF000001);
            TLinearResampler::Stretch(none, target, path);
            // Pixel (2, 1) is the last one of the 3 x 2 target.
            EXPECT_EQ(0xFF000001, target.Pixel(2, 1)) << "nothing to stretch: the target is left as it was";
        }
    }
}

TEST(EmptySizes, APictureReadIntoAViewOfNoPixelsIsCheckedAndMakesNothing)
{
    std::mt19937 random(32);
    const std::vector<std::uint8_t> file = MakeRandomPicture(random, 40, 30, 0).File;
    for (TSize size : kEmptySizes) {
        SCOPED_TRACE(Name(size));
        TMemorySource source(file.data(), file.size());
        TBitmap32 view(size.Width, size.Height);
        const TPictureSize read = StretchBmp(source, view, {TCodePath::Fastest, 2});
        // The size returned is that of the picture in the file, 40 x 30, whatever the view's size.
        EXPECT_EQ(40, read.Width);
        EXPECT_EQ(30, read.Height);
        EXPECT_TRUE(view.Empty());

        TMemorySource again(file.data(), file.size());
        TViewPicture shown;
        shown.Load(again, size.Width, size.Height);
        EXPECT_EQ(40, shown.Width());
        EXPECT_TRUE(shown.Shown().Empty());
        // A real size given later brings no pixels back, because the load into an empty view left
        // none to stretch.
        shown.Resize(20, 10);
        EXPECT_TRUE(shown.Shown().Empty()) << "no pixels to stretch from: nothing to show";
    }
    const std::vector<std::uint8_t> cut(file.begin(), file.end() - 100);
    TMemorySource source(cut.data(), cut.size());
    TBitmap32 view(0, 5);
    EXPECT_EQ(kInvalidBitmapMessage, ErrorOf([&] { StretchBmp(source, view); }))
        << "an empty view still reads the file whole";
}
