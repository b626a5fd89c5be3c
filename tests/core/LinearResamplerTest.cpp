/*
 * Compares the fixed results of the linear stretching code with a slow floating-point filter, and
 * then its different ways of working with each other. The first group of tests runs for two code
 * paths and checks the picture itself: closeness to the reference, flat colours, interpolation and
 * the absence of aliasing. The second group demands identical pixels whatever the vector path, the
 * number of threads, the division into bands or the moment at which source rows become available.
 * For the incremental form the order is Start, one RowDone for every source row, then Finish, and
 * only then is the target compared. Pictures come from seeded noise, so a failure can be repeated.
 */
#include "LinearResampler.h"
#include "AllocationWatch.h"
#include "CodePath.h"
#include "ReferenceTent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace {

// Each target pixel is the sum over its source rows and columns of colour times row weight times
// column weight. Doing both directions at once in double means rounding only at the end, which
// makes it slow but a good measure for the real code.
TBitmap32 ReferenceStretch(const TBitmap32& source, int width, int height)
{
    const auto columns = ReferenceTaps(source.Width(), width);
    const auto rows = ReferenceTaps(source.Height(), height);
    TBitmap32 target(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One sum for each 8-bit channel. The shift binds tighter than the mask, so for c = 2
            // the colour 0x7F808182 gives 0x80, which is 128.
            double sum[4] = {};
            for (auto [sy, wy] : rows[static_cast<std::size_t>(y)])
                for (auto [sx, wx] : columns[static_cast<std::size_t>(x)]) {
                    const TColor32 p = source.Pixel(sx, sy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += wx * wy * static_cast<double>(p >> (8 * c) & 255);
                }
            // Rounds to the nearest level, so 254.6 becomes 255. The clamp catches a sum that
            // floating-point error pushed slightly past 255, which would otherwise spill into the
            // next channel.
            TColor32 pixel = 0;
            for (int c = 0; c < 4; ++c)
                pixel |= static_cast<TColor32>(std::lround(std::clamp(sum[c], 0.0, 255.0))) << (8 * c);
            target.Row(y)[x] = pixel;
        }
    return target;
}

// Expects both pictures to have the same size, since only the pixel count of a is used; callers
// must check that first. The channels are converted to int before subtracting, because 3 - 5 in an
// unsigned type would wrap to a huge number.
int LargestDifference(const TBitmap32& a, const TBitmap32& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.PixelCount(); ++i)
        for (int c = 0; c < 4; ++c)
            largest = std::max(largest, std::abs(static_cast<int>(a.Pixels()[i] >> (8 * c) & 255) -
                                                 static_cast<int>(b.Pixels()[i] >> (8 * c) & 255)));
    return largest;
}

// The sizes are compared first, so std::equal never reads past b. It also tells apart a 2x3 and a
// 3x2 picture, which hold equally many pixels.
bool Same(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Pixels(), a.Pixels() + a.PixelCount(), b.Pixels());
}

// The output of mt19937 for a given seed is fixed by the C++ standard, so the same seed and size
// give the same picture everywhere. All 32 bits are random, the top channel included.
TBitmap32 Noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    TBitmap32 bitmap(width, height);
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i)
        bitmap.Pixels()[i] = static_cast<TColor32>(random());
    return bitmap;
}

TBitmap32 Flat(int width, int height, TColor32 color)
{
    TBitmap32 bitmap(width, height);
    bitmap.Fill(color);
    return bitmap;
}

struct TSizes {
    int SourceWidth, SourceHeight, TargetWidth, TargetHeight;
};

// Three tests run through this table, two of them once for each code path, so an added size costs
// several stretches, one of them through the slow reference.
const TSizes kSizes[] = {
    {3840, 2160, 305, 273},  // a 4K picture in the preview
    {1920, 1080, 305, 273},
    {127, 64, 305, 273},  // a small picture enlarged
    {1, 1, 305, 273},
    {2, 3, 9, 7},
    {305, 273, 305, 273},  // the same size
    {1000, 40, 33, 200},   // reduced across, enlarged down
    {7, 1000, 500, 3},
    {100, 100, 1, 1},
    {1001, 999, 31, 30},  // 32 times smaller: the last of the 16-bit path
    {5000, 300, 20, 7},   // far smaller: the 32-bit path
    // Stretched across first: fewer rows than the target, or far smaller across.
    {600, 100, 305, 273},
    {20000, 1, 305, 273},
    {30000, 900, 30, 9},
    {100000, 2, 305, 273},
    {1, 100000, 305, 273},  // weights worked out where needed, no table
};

// The parameter is the code path handed to Stretch; every TEST_P below runs once for each value
// listed in the instantiation.
class LinearResamplerTest : public ::testing::TestWithParam<TCodePath> {};

TEST_P(LinearResamplerTest, EveryPixelIsWithinOneLevelOfTheFloatingPointFilter)
{
    unsigned seed = 1;
    for (const TSizes& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.SourceWidth) + "x" + std::to_string(s.SourceHeight) + " to " +
                     std::to_string(s.TargetWidth) + "x" + std::to_string(s.TargetHeight));
        // Each size gets its own noise, but the seed starts again at 1 in each run, so both code
        // paths see the same pictures.
        const TBitmap32 source = Noise(s.SourceWidth, s.SourceHeight, seed++);
        const TBitmap32 stretched = TLinearResampler::Stretch(source, s.TargetWidth, s.TargetHeight, GetParam());
        // Both sizes must be settled before the pixels are compared, as LargestDifference walks
        // the two buffers by one count.
        ASSERT_EQ(s.TargetWidth, stretched.Width());
        ASSERT_EQ(s.TargetHeight, stretched.Height());
        EXPECT_LE(LargestDifference(stretched, ReferenceStretch(source, s.TargetWidth, s.TargetHeight)), 1);
    }
}

TEST_P(LinearResamplerTest, AFlatPictureStaysExactlyFlat)
{
    // Holds only if the weights of every target pixel add up to exactly one: a sum slightly too
    // small could turn 0xFF into 0xFE. The colour 0x7F808182 has a different value in each
    // channel, so mixed-up channels show, and its values on both sides of 128 would reveal a byte
    // taken as signed.
    for (TColor32 color : {0x00000000u, 0x01010101u, 0x7F808182u, 0xFEFEFEFEu, 0xFFFFFFFFu, 0xFF123456u})
        for (const TSizes& s : kSizes) {
            const TBitmap32 stretched = TLinearResampler::Stretch(Flat(s.SourceWidth, s.SourceHeight, color),
                                                                  s.TargetWidth, s.TargetHeight, GetParam());
            EXPECT_TRUE(Same(stretched, Flat(s.TargetWidth, s.TargetHeight, color))) << std::hex << color;
        }
}

TEST_P(LinearResamplerTest, EnlargingInterpolatesBetweenTheTwoNearestPixels)
{
    TBitmap32 source(2, 1);
    source.Row(0)[0] = 0xFF000000;
    source.Row(0)[1] = 0xFFFFFFFF;
    const TBitmap32 stretched = TLinearResampler::Stretch(source, 4, 1, GetParam());
    // Target centres fall at -0.25, 0.25, 0.75 and 1.25 source pixels.
    EXPECT_EQ(0xFF000000u, stretched.Pixel(0, 0));
    // A quarter of the way from 0 to 255 is 63.75, rounded to 64 or 0x40; three quarters is
    // 191.25, rounded to 191 or 0xBF. The outer two centres lie beyond the pixel centres and take
    // the edge pixel unchanged.
    EXPECT_EQ(0xFF404040u, stretched.Pixel(1, 0));
    EXPECT_EQ(0xFFBFBFBFu, stretched.Pixel(2, 0));
    EXPECT_EQ(0xFFFFFFFFu, stretched.Pixel(3, 0));
}

TEST_P(LinearResamplerTest, AFineCheckerboardReducedDoesNotAlias)
{
    TBitmap32 source(3840, 2160);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            source.Row(y)[x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
    // Each target pixel spans about 12.6 source columns and 7.9 rows, so it must average black and
    // white to about 127.5. A filter that looked only at the nearest pixels would show a coarse
    // pattern of light and dark instead.
    const TBitmap32 stretched = TLinearResampler::Stretch(source, 305, 273, GetParam());
    for (std::size_t i = 0; i < stretched.PixelCount(); ++i) {
        // One channel is enough, because the three colour channels are equal in both source
        // colours.
        const int grey = static_cast<int>(stretched.Pixels()[i] & 255);
        ASSERT_NEAR(grey, 128, 2) << i;
    }
}

// The lambda gives the runs readable names. It knows just two values: any path added to the list
// would also be called "Portable", and test names must be unique within a suite.
INSTANTIATE_TEST_SUITE_P(BothPaths, LinearResamplerTest, ::testing::Values(TCodePath::Fastest, TCodePath::Portable),
                         [](const auto& info) { return info.param == TCodePath::Fastest ? "Fastest" : "Portable"; });

TEST(LinearResamplerPaths, TheSse2AndThePortableCodeGiveTheSamePixels)
{
    unsigned seed = 40;
    for (const TSizes& s : kSizes) {
        const TBitmap32 source = Noise(s.SourceWidth, s.SourceHeight, seed++);
        // Demands equality bit for bit, which is stricter than the one level allowed against the
        // reference: two paths could each be within one level and still differ.
        EXPECT_TRUE(Same(TLinearResampler::Stretch(source, s.TargetWidth, s.TargetHeight, TCodePath::Fastest),
                         TLinearResampler::Stretch(source, s.TargetWidth, s.TargetHeight, TCodePath::Portable)));
    }
}

// Every vector path and number of threads against one thread on SSE2, on
// sizes that leave the vector loops partial groups and give bands of one row.
TEST(LinearResamplerPaths, EveryPathAndThreadCountGivesTheSamePixels)
{
    // Widths such as 17, 33 and 67 leave a remainder after groups of 4, 8 or 16 pixels, and
    // targets of one or three rows cannot give every thread a row of its own.
    const TSizes odd[] = {{1, 1, 1, 1},       {1, 9, 5, 3},          {9, 1, 3, 7},     {7, 5, 305, 273},
                          {17, 33, 3, 2},     {33, 2, 9, 9},         {67, 31, 20, 31}, {1001, 999, 31, 30},
                          {5000, 300, 20, 7}, {3840, 2160, 305, 273}};
    unsigned seed = 70;
    for (const TSizes& s : odd) {
        SCOPED_TRACE(std::to_string(s.SourceWidth) + "x" + std::to_string(s.SourceHeight) + " to " +
                     std::to_string(s.TargetWidth) + "x" + std::to_string(s.TargetHeight));
        const TBitmap32 source = Noise(s.SourceWidth, s.SourceHeight, seed++);
        const TBitmap32 reference =
            TLinearResampler::Stretch(source, s.TargetWidth, s.TargetHeight, {TCodePath::Sse2, 1});
        // The thread counts reach one for each target row and then three more than there are rows,
        // so some have nothing to do. For a target of one row that means 4 threads.
        for (TCodePath path : AvailablePaths())
            for (int threads : {1, 2, 3, 7, s.TargetHeight, s.TargetHeight + 3}) {
                SCOPED_TRACE(std::string(PathName(path)) + ", " + std::to_string(threads) + " threads");
                EXPECT_TRUE(
                    Same(reference, TLinearResampler::Stretch(source, s.TargetWidth, s.TargetHeight, {path, threads})));
            }
        // The default settings must also give the reference picture, whatever path and number of
        // threads they choose.
        EXPECT_TRUE(Same(reference, TLinearResampler::Stretch(source, s.TargetWidth, s.TargetHeight)));
    }
}

// The rows that need source rows of two bands are made once, at the end,
// from the finished bands.
TEST(LinearResamplerPaths, StretchingWhileBandsAreFilledEqualsStretchingAfterwards)
{
    const TBitmap32 source = Noise(640, 480, 13);
    // First is included and Last is not, so each list covers rows 0 to 479 exactly once. The third
    // list has single-row bands at both ends and uneven ones between them.
    const std::vector<std::vector<TRowBand>> bandings = {
        {{0, 480}}, {{240, 480}, {0, 240}}, {{479, 480}, {300, 479}, {1, 300}, {0, 1}}};
    for (const std::vector<TRowBand>& bands : bandings)
        for (auto [width, height] : {std::pair{305, 273}, std::pair{1000, 700}, std::pair{7, 1}}) {
            SCOPED_TRACE(std::to_string(bands.size()) + " bands to " + std::to_string(width) + "x" +
                         std::to_string(height));
            TBitmap32 target(width, height);
            // A known start makes a row that is never written stand out against the noise expected
            // there.
            target.Fill(0);
            TStretchWhileFilling stretch(target);
            stretch.Start(source, true, bands);
            // The bands in turn backwards, as if the last one ran first.
            for (std::size_t b = bands.size(); b-- > 0;)
                for (int y = bands[b].Last - 1; y >= bands[b].First; --y)
                    stretch.RowDone(static_cast<int>(b), y);
            // Must come before the comparison, since target rows that draw on two bands are still
            // missing until then.
            stretch.Finish();
            EXPECT_TRUE(Same(TLinearResampler::Stretch(source, width, height), target));
        }
}

TEST(LinearResamplerPaths, BandsOfRowsMadeApartEqualTheWholeStretch)
{
    const TBitmap32 source = Noise(640, 480, 9);
    const TBitmap32 whole = TLinearResampler::Stretch(source, 305, 273);
    TBitmap32 banded(305, 273);
    TStretchJob job(640, 480, 305, 273);
    // Works upwards in steps of ten: rows 263 to 272 first, then 253 to 262, and so on. The last
    // turn has y = 2, where y - 9 would be -7, so the start is held at 0 and only rows 0 to 2 are
    // made.
    for (int y = 272; y >= 0; y -= 10)
        job.MakeRows(source, banded, std::max(0, y - 9), y + 1);
    EXPECT_TRUE(Same(whole, banded));
    for (int y = 0; y < 273; ++y) {
        // The source rows named for a target row must lie within the 480 that exist and form a
        // range that is not empty.
        EXPECT_GE(job.FirstSourceRow(y), 0);
        EXPECT_LT(job.LastSourceRow(y), 480);
        EXPECT_LE(job.FirstSourceRow(y), job.LastSourceRow(y));
    }
}

TEST(LinearResamplerPaths, StretchingWhileRowsAreFilledEqualsStretchingAfterwards)
{
    const TBitmap32 source = Noise(640, 480, 12);
    // The four targets are a reduction, the same size, an enlargement and a single row, each
    // filled from either end.
    for (bool bottomUp : {true, false})
        for (auto [width, height] : {std::pair{305, 273}, std::pair{640, 480}, std::pair{1000, 700}, std::pair{7, 1}}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) +
                         (bottomUp ? " bottom-up" : " top-down"));
            TBitmap32 target(width, height);
            target.Fill(0);
            TStretchWhileFilling stretch(target);
            // The direction given here must agree with the order in which RowDone reports the rows
            // below. A single band covers the whole source.
            stretch.Start(source, bottomUp, {{0, source.Height()}});
            for (int i = 0; i < source.Height(); ++i)
                stretch.RowDone(0, bottomUp ? source.Height() - 1 - i : i);
            stretch.Finish();
            EXPECT_TRUE(Same(TLinearResampler::Stretch(source, width, height), target));
        }
}

// A job's weights take what its target needs, not what its source does:
// reductions from the widest and the tallest picture that a header can
// state, far too large for a table of their weights, are worked out where
// each weight is needed. The rows stretched across are of the target's width.
TEST(LinearResamplerPaths, AJobForTheLargestPictureTakesMemoryOfTheTargetsSize)
{
    for (auto [width, height] : {std::pair{INT_MAX, 1}, std::pair{1, INT_MAX}, std::pair{INT_MAX, 3}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Created before the job, so that what its constructor allocates is counted too.
        TAllocationWatch watch;
        const TStretchJob job(width, height, 305, 273);
        const TStretchLine line = job.NewLine();
        // The limit is 262144 bytes. Even one byte for each of the 2147483647 source pixels along
        // the long side would take about 2 GiB.
        EXPECT_LT(watch.Figures().Peak, std::size_t(256) << 10);
        EXPECT_EQ(width > 1, job.AcrossFirst());
        // Stretched across first, a row holds four channels for each of the 305 target pixels,
        // 1220 values in all.
        EXPECT_EQ(width > 1 ? 305u * 4 : 1u, job.RowValues());
        EXPECT_LE(job.FirstSourceRow(272), job.LastSourceRow(272));
        // The last target row must reach the very last source row. With a height of INT_MAX,
        // multiplying 272 by it goes far beyond the range of int, so this also tests the width of
        // the arithmetic.
        EXPECT_EQ(height - 1, job.LastSourceRow(272));
    }
}

// The view keeps the last job for the next picture: it must be used again
// only for the same sizes, and give what a new job gives.
TEST(LinearResamplerPaths, AKeptJobIsUsedAgainOnlyWhereItsSizesFit)
{
    // Lives outside the loop so that it carries a job from one turn to the next, while the stretch
    // object is new each time.
    TKeptStretchJob kept;
    const TStretchJob* first = nullptr;
    int turn = 0;
    // Turn 1 repeats the sizes of turn 0. Turn 2 swaps width and height, which leaves the pixel
    // count unchanged, turn 3 goes back, and turn 4 changes only the target.
    for (auto [width, height, targetWidth, targetHeight] :
         {std::tuple{640, 480, 305, 273}, std::tuple{640, 480, 305, 273}, std::tuple{480, 640, 305, 273},
          std::tuple{640, 480, 305, 273}, std::tuple{640, 480, 200, 100}}) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const TBitmap32 source = Noise(width, height, 20 + turn);
        TBitmap32 target(targetWidth, targetHeight);
        TStretchWhileFilling stretch(target, TCodePath::Fastest, &kept);
        stretch.Start(source, true, {{0, height}});
        for (int y = height - 1; y >= 0; --y)
            stretch.RowDone(0, y);
        stretch.Finish();
        EXPECT_TRUE(Same(TLinearResampler::Stretch(source, targetWidth, targetHeight), target));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->Fits(width, height, targetWidth, targetHeight, TCodePath::Fastest));
        if (turn == 0)
            first = kept.get();
        // Identity is checked only in this turn. Later turns do not require a different pointer,
        // because a new job may be placed at an address that was freed.
        if (turn == 1) {
            EXPECT_EQ(kept.get(), first) << "the same sizes again use the kept job";
        }
        ++turn;
    }
}

}  // namespace
