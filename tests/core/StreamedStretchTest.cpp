// A bitmap read straight into its stretch to a view's size: to the bit what
// decoding the whole picture and stretching it afterwards gives, with the
// same errors and the picture's own size, on every code path and number of
// bands, for views smaller, larger and as large as the picture.
#include "StreamedStretch.h"
#include "BmpCorpus.h"
#include "BmpDecoder.h"
#include "BmpTestChecks.h"
#include "BmpTestFiles.h"
#include "CodePath.h"
#include "LinearResampler.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What a read gives: its error, or the picture's size and the view.
struct TViewOutcome {
    std::string Error;
    int Width = 0;
    int Height = 0;
    std::vector<TColor32> View;
};

// The view's memory is pre-filled with a pattern, so that a pixel left unset
// shows as a difference.
TViewOutcome Streamed(const std::vector<std::uint8_t>& file, int width, int height, TPixelOptions options,
                      TKeptStretchJob* kept = nullptr)
{
    TViewOutcome outcome;
    TMemorySource source(file.data(), file.size());
    TBitmap32 view(width, height);
    view.Fill(0x9ABCDEF0);
    outcome.Error = ErrorOf([&] {
        const TPictureSize size = StretchBmp(source, view, options, kept);
        outcome.Width = size.Width;
        outcome.Height = size.Height;
    });
    outcome.View.assign(view.Pixels(), view.Pixels() + view.PixelCount());
    return outcome;
}

TViewOutcome WholeThenStretched(const std::vector<std::uint8_t>& file, int width, int height)
{
    TViewOutcome outcome;
    TBitmap32 picture;
    outcome.Error = ErrorOf([&] { picture = DecodeBmp(file.data(), file.size(), {TCodePath::Portable, 1}); });
    if (outcome.Error != "(no error)")
        return outcome;
    outcome.Width = picture.Width();
    outcome.Height = picture.Height();
    const TBitmap32 view = TLinearResampler::Stretch(picture, width, height, {TCodePath::Portable, 1});
    outcome.View.assign(view.Pixels(), view.Pixels() + view.PixelCount());
    return outcome;
}

// Views of every kind for a picture of width x height: reductions,
// enlargements and a view as tall as the picture (a target row reads at most
// two source rows), the picture's own size (the rows are copied), and the
// preview's own 305 x 273. These pictures are small enough for each band to
// keep its last rows; the wide ones further down keep column sums instead.
std::vector<std::pair<int, int>> ViewsFor(int width, int height)
{
    return {{23, 17},
            {305, 273},
            {1, 1},
            {width, height},
            {2 * width + 1, height},
            {std::max(1, width / 3), std::max(1, (height + 1) / 2)},
            {std::max(1, width / 2), 3 * height + 1}};
}

// With no views given, those of ViewsFor.
void ExpectStreamedAsWholeThenStretched(const std::vector<std::uint8_t>& file,
                                        std::vector<std::pair<int, int>> views = {})
{
    const TViewOutcome probe = WholeThenStretched(file, 1, 1);
    const int width = std::max(probe.Width, 1), height = std::max(probe.Height, 1);
    if (views.empty())
        views = ViewsFor(width, height);
    for (auto [viewWidth, viewHeight] : views) {
        const TViewOutcome expected = WholeThenStretched(file, viewWidth, viewHeight);
        for (TCodePath path : AvailablePaths())
            for (int bands : {1, 2, 3, 7, height, 0}) {
                SCOPED_TRACE(std::string(PathName(path)) + ", " + std::to_string(bands) + " bands, view " +
                             std::to_string(viewWidth) + "x" + std::to_string(viewHeight));
                const TViewOutcome streamed = Streamed(file, viewWidth, viewHeight, {path, bands});
                ASSERT_EQ(expected.Error, streamed.Error);
                if (expected.Error != "(no error)")
                    break;
                EXPECT_EQ(expected.Width, streamed.Width);
                EXPECT_EQ(expected.Height, streamed.Height);
                ASSERT_TRUE(expected.View == streamed.View);
            }
        if (expected.Error != "(no error)")
            return;
    }
}

TEST(StreamedStretch, ReadsTheCorpusAsTheWholePictureStretchedAfterwards)
{
    const std::vector<TCorpusEntry> entries = ReadManifest();
    ASSERT_GE(entries.size(), 80u);
    for (const TCorpusEntry& entry : entries) {
        SCOPED_TRACE(entry.File);
        ExpectStreamedAsWholeThenStretched(ReadWholeFile(CorpusPath(entry.File)));
    }
}

TEST(StreamedStretch, ReadsMadePicturesOfOddSizesAsTheWholePictureStretchedAfterwards)
{
    std::mt19937 random(20);
    const std::pair<int, int> sizes[] = {{1, 1},  {1, 9},   {9, 1},    {7, 5},   {17, 33},
                                         {33, 2}, {67, 31}, {300, 40}, {3, 700}, {611, 3}};
    for (auto [width, height] : sizes) {
        for (int kind = 0; kind < 7; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(width) + "x" + std::to_string(height));
            ExpectStreamedAsWholeThenStretched(MakeRandomPicture(random, width, height, kind).File);
        }
        for (bool rle4 : {false, true}) {
            SCOPED_TRACE(std::string(rle4 ? "RLE4 " : "RLE8 ") + std::to_string(width) + "x" + std::to_string(height));
            const TBmpLayout layout = RandomRleLayout(random, width, height, rle4);
            ExpectStreamedAsWholeThenStretched(MakeBmp(layout));
            // Cut short in the middle of a line: the bands after the cut
            // have nothing to read, and their rows are black.
            std::vector<std::uint8_t> cut = MakeBmp(layout);
            cut.resize(cut.size() - layout.Pixels.size() / 2 - 1);
            ExpectStreamedAsWholeThenStretched(cut);
        }
    }
}

// Where the rows that one target row reads would take more than a core's
// cache, a band keeps column sums in place of rows: 61 rows of 2100 pixels
// for a view of 100 x 10 (16-bit sums), 200 for 23 x 3 (32-bit ones).
TEST(StreamedStretch, WideReductionsThatKeepSumsInPlaceOfRowsGiveTheSamePixels)
{
    std::mt19937 random(23);
    const std::vector<std::pair<int, int>> views = {{100, 10}, {23, 3}, {305, 273}};
    ExpectStreamedAsWholeThenStretched(MakeRandomPicture(random, 2100, 300, 0).File, views);
    ExpectStreamedAsWholeThenStretched(MakeBmp(RandomRleLayout(random, 2100, 300, false)), views);
}

// Pictures of few rows and many columns are stretched across first, each
// row made the view's width as it comes; pictures of few columns and many
// rows go down first. Also pictures smaller than the view one way and larger
// the other, and reductions so large that the weights are worked out where
// they are needed rather than kept in a table.
TEST(StreamedStretch, PicturesOfFewRowsOrFewColumnsGiveTheSamePixels)
{
    std::mt19937 random(24);
    const std::vector<std::pair<int, int>> views = {{305, 273}, {23, 17}, {7, 400}};
    const std::pair<int, int> sizes[] = {{20000, 1}, {3000, 2}, {1000, 50}, {1, 3000}, {2, 5000}, {50, 1000}};
    for (auto [width, height] : sizes) {
        for (int kind : {0, 4}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(width) + "x" + std::to_string(height));
            ExpectStreamedAsWholeThenStretched(MakeRandomPicture(random, width, height, kind).File, views);
        }
        for (bool rle4 : {false, true}) {
            SCOPED_TRACE(std::string(rle4 ? "RLE4 " : "RLE8 ") + std::to_string(width) + "x" + std::to_string(height));
            ExpectStreamedAsWholeThenStretched(MakeBmp(RandomRleLayout(random, width, height, rle4)), views);
        }
    }
    ExpectStreamedAsWholeThenStretched(MakeRandomPicture(random, 100000, 3, 0).File, {{305, 273}});
}

TEST(StreamedStretch, AnEmptyViewReadsAndChecksTheWholeFileAndKeepsNothing)
{
    std::mt19937 random(21);
    const std::vector<std::uint8_t> rle = MakeBmp(RandomRleLayout(random, 40, 30, false));
    const std::vector<std::uint8_t> plain = MakeRandomPicture(random, 40, 30, 0).File;
    const std::vector<std::uint8_t> files[] = {plain,
                                               rle,
                                               {rle.begin(), rle.end() - 20},
                                               {plain.begin(), plain.end() - 7},
                                               std::vector<std::uint8_t>(60, 'B')};
    for (const auto& file : files)
        for (int bands : {1, 4}) {
            const TViewOutcome expected = WholeThenStretched(file, 1, 1);
            const TViewOutcome streamed = Streamed(file, 0, 0, {TCodePath::Fastest, bands});
            EXPECT_EQ(expected.Error, streamed.Error);
            EXPECT_EQ(expected.Width, streamed.Width);
            EXPECT_EQ(expected.Height, streamed.Height);
            EXPECT_TRUE(streamed.View.empty());
        }
}

TEST(StreamedStretch, KeptWeightsServeTheNextPictureOfTheSameSizeAndAreMadeAgainForAnother)
{
    std::mt19937 random(22);
    TKeptStretchJob kept;
    const std::vector<std::uint8_t> files[] = {
        MakeRandomPicture(random, 90, 70, 0).File, MakeRandomPicture(random, 90, 70, 6).File,
        MakeRandomPicture(random, 50, 20, 1).File, MakeRandomPicture(random, 90, 70, 3).File};
    for (const auto& file : files) {
        const TViewOutcome expected = WholeThenStretched(file, 31, 29);
        const TViewOutcome streamed = Streamed(file, 31, 29, {TCodePath::Fastest, 3}, &kept);
        ASSERT_EQ("(no error)", streamed.Error);
        EXPECT_TRUE(expected.View == streamed.View);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->Fits(expected.Width, expected.Height, 31, 29, TCodePath::Fastest));
    }
}

}  // namespace
