// The picture of an image view: what a load keeps and asks of memory, what a
// load that fails leaves (the picture shown, untouched, whatever the stage
// that failed), and a new view size.
#include "ViewPicture.h"
#include "AllocationWatch.h"
#include "BmpTestChecks.h"
#include "BmpTestFiles.h"
#include "LinearResampler.h"
#include "SystemError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<TColor32> PixelsOf(const TBitmap32& bitmap)
{
    return {bitmap.Pixels(), bitmap.Pixels() + bitmap.PixelCount()};
}

// A 24-bit picture of any size made as it is read, so that a test can read a
// picture of the reader's largest size without holding its bytes: a header,
// then bytes of a fixed random stretch repeated.
class TMadeBitmap : public TByteSource {
public:
    TMadeBitmap(int width, int height)
    {
        TBmpLayout layout;
        layout.Width = width;
        layout.Height = height;
        header_ = MakeBmp(layout);
        header_.resize(54);
        const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
        size_ = header_.size() + stride * static_cast<std::uint64_t>(height);
        std::mt19937 random(7);
        pattern_.resize(4093);
        for (auto& byte : pattern_)
            byte = static_cast<std::uint8_t>(random());
    }
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        auto* out = static_cast<std::uint8_t*>(into);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, offset < size_ ? size_ - offset : 0));
        for (std::size_t done = 0; done < n;) {
            const std::uint64_t at = offset + done;
            std::size_t step;
            if (at < header_.size()) {
                step = std::min<std::size_t>(n - done, header_.size() - static_cast<std::size_t>(at));
                std::memcpy(out + done, header_.data() + at, step);
            } else {
                const auto from = static_cast<std::size_t>((at - header_.size()) % pattern_.size());
                step = std::min(n - done, pattern_.size() - from);
                std::memcpy(out + done, pattern_.data() + from, step);
            }
            done += step;
        }
        return n;
    }

private:
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> pattern_;
    std::uint64_t size_ = 0;
};

// Bytes in memory that end at a cut from the second read on: a file that
// shrinks while the reader's bands read it, after its header was read.
class TShrinkingBytes : public TByteSource {
public:
    TShrinkingBytes(const std::vector<std::uint8_t>& bytes, std::size_t cut) : bytes_(bytes), cut_(cut) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        const std::size_t end = reads_++ ? cut_ : bytes_.size();
        if (offset >= end)
            return 0;
        const std::size_t n = std::min<std::uint64_t>(count, end - offset);
        std::memcpy(into, bytes_.data() + offset, n);
        return n;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t cut_;
    std::atomic<int> reads_{0};
};

constexpr int kViewWidth = 305;
constexpr int kViewHeight = 273;

class ViewPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937 random(30);
        first_ = MakeRandomPicture(random, 640, 480, 0).File;
        second_ = MakeRandomPicture(random, 800, 600, 6).File;
        rle_ = MakeBmp(RandomRleLayout(random, 700, 500, false));
        WriteWholeFile(folder_ / "first.bmp", first_);
        shown_.Load(folder_ / "first.bmp", kViewWidth, kViewHeight, {TCodePath::Fastest, 2});
        before_ = PixelsOf(shown_.Shown());
    }

    void ExpectTheFirstPictureShown()
    {
        EXPECT_EQ(640, shown_.Width());
        EXPECT_EQ(480, shown_.Height());
        ASSERT_EQ(kViewWidth, shown_.Shown().Width());
        ASSERT_EQ(kViewHeight, shown_.Shown().Height());
        EXPECT_TRUE(before_ == PixelsOf(shown_.Shown()));
    }

    TTempFolder folder_;
    std::vector<std::uint8_t> first_, second_, rle_;
    TViewPicture shown_;
    std::vector<TColor32> before_;
};

TEST_F(ViewPictureTest, ALoadKeepsThePictureAtTheViewsSizeAndThePicturesOwnSize)
{
    EXPECT_EQ(640, shown_.Width());
    EXPECT_EQ(480, shown_.Height());
    const TBitmap32 expected =
        TLinearResampler::Stretch(DecodeBmp(first_.data(), first_.size()), kViewWidth, kViewHeight);
    EXPECT_TRUE(PixelsOf(expected) == PixelsOf(shown_.Shown()));

    TViewPicture none;
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(0, none.Width());
    EXPECT_TRUE(none.Shown().Empty());
}

TEST_F(ViewPictureTest, ALoadThatFailsAtAnyStageKeepsThePictureShownUntouched)
{
    const std::string missing = folder_ / "missing.bmp";
#ifdef _WIN32
    const unsigned long notFound = 2;  // ERROR_FILE_NOT_FOUND
#else
    const unsigned long notFound = ENOENT;
#endif
    WriteWholeFile(folder_ / "header.bmp", std::vector<std::uint8_t>(100, 'x'));
    WriteWholeFile(folder_ / "cut.bmp", {second_.begin(), second_.end() - 1000});
    struct TCase {
        std::string Name;
        std::function<void()> Load;
        std::string Error;
    };
    const TCase cases[] = {
        {"a file that cannot be opened", [&] { shown_.Load(missing, kViewWidth, kViewHeight); },
         "Cannot open file \"" + missing + "\". " + SystemErrorMessage(notFound)},
        {"a bad header", [&] { shown_.Load(folder_ / "header.bmp", kViewWidth, kViewHeight); },
         "Bitmap image is not valid"},
        {"pixels cut short", [&] { shown_.Load(folder_ / "cut.bmp", kViewWidth, kViewHeight); },
         "Bitmap image is not valid"},
        {"pixels shrinking while read",
         [&] {
             TShrinkingBytes source(second_, second_.size() / 2);
             shown_.Load(source, kViewWidth, kViewHeight, {TCodePath::Fastest, 3});
         },
         "Bitmap image is not valid"},
        {"RLE codes shrinking after the bands' plan",
         [&] {
             TShrinkingBytes source(rle_, rle_.size() / 2);
             shown_.Load(source, kViewWidth, kViewHeight, {TCodePath::Fastest, 3});
         },
         "Bitmap image is not valid"},
        {"a view too large to be had",
         [&] {
             TMemorySource source(second_.data(), second_.size());
             shown_.Load(source, 1 << 30, 1 << 30);
         },
         "Out of memory"},
    };
    for (const TCase& failing : cases) {
        SCOPED_TRACE(failing.Name);
        EXPECT_EQ(failing.Error, ErrorOf(failing.Load));
        ExpectTheFirstPictureShown();
    }
}

TEST_F(ViewPictureTest, ALoadThatRunsOutOfMemoryAtAnyAllocationKeepsThePictureShownUntouched)
{
    // Each time from the same start: a view showing the first picture.
    constexpr int kWidth = 61, kHeight = 53;
    const TPixelOptions options{TCodePath::Fastest, 3};
    auto showFirst = [&](TViewPicture& view) {
        TMemorySource source(first_.data(), first_.size());
        view.Load(source, kWidth, kHeight, options);
    };
    for (const auto* file : {&second_, &rle_}) {
        std::size_t allocations;
        {
            TViewPicture view;
            showFirst(view);
            TMemorySource source(file->data(), file->size());
            TAllocationWatch watch;
            view.Load(source, kWidth, kHeight, options);
            allocations = watch.Figures().Count;
        }
        ASSERT_GT(allocations, 5u);
        for (std::size_t failing = 1; failing <= allocations; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(allocations));
            TViewPicture view;
            showFirst(view);
            const std::vector<TColor32> shown = PixelsOf(view.Shown());
            TMemorySource source(file->data(), file->size());
            const std::function<void()> load = [&] { view.Load(source, kWidth, kHeight, options); };
            std::string error;
            {
                TAllocationWatch watch(failing);
                error = ErrorOf(load);
            }
            ASSERT_EQ("Out of memory", error);
            EXPECT_EQ(640, view.Width());
            EXPECT_EQ(480, view.Height());
            ASSERT_TRUE(shown == PixelsOf(view.Shown()));
        }
    }
}

TEST_F(ViewPictureTest, ANewSizeReadsTheFileAgainOrElseStretchesThePictureShown)
{
    const TBitmap32 whole = DecodeBmp(first_.data(), first_.size());
    shown_.Resize(100, 50);
    EXPECT_EQ(640, shown_.Width());
    EXPECT_TRUE(PixelsOf(TLinearResampler::Stretch(whole, 100, 50)) == PixelsOf(shown_.Shown()));

    // The file replaced by a picture of another size, then gone: the picture
    // shown is stretched to the new size, and stays the picture it was.
    WriteWholeFile(folder_ / "first.bmp", second_);
    const TBitmap32 at100x50 = TLinearResampler::Stretch(whole, 100, 50);
    shown_.Resize(60, 40);
    EXPECT_TRUE(PixelsOf(TLinearResampler::Stretch(at100x50, 60, 40)) == PixelsOf(shown_.Shown()));
    EXPECT_EQ(640, shown_.Width());
    EXPECT_EQ(480, shown_.Height());

    std::remove((folder_ / "first.bmp").c_str());
    const std::vector<TColor32> at60x40 = PixelsOf(shown_.Shown());
    shown_.Resize(60, 40);
    EXPECT_TRUE(at60x40 == PixelsOf(shown_.Shown())) << "the same size: nothing to make";
    shown_.Resize(0, 0);
    EXPECT_TRUE(shown_.Shown().Empty());
    EXPECT_EQ(640, shown_.Width());
}

// The largest block a load asks for is the view's own picture, whatever the
// picture's size, and what it holds at once stays a few MiB, up to the
// reader's largest picture (whose pixels alone would take 1 GiB). Two bands,
// as on a machine of two cores: each band holds its own rows and sums.
TEST(ViewPictureMemory, ALoadAsksForNoBlockLargerThanTheViewWhateverThePicture)
{
    // The picture being made, in whole pages (at its own size where every
    // block comes from the heap, under the address sanitizer).
    const std::size_t viewBytes = std::size_t(kViewWidth) * kViewHeight * sizeof(TColor32);
    const std::size_t view = kBlocksFromHeap ? viewBytes : (viewBytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    TViewPicture picture;
    {
        TMadeBitmap warm(64, 64);  // the worker threads are made at the first load
        picture.Load(warm, kViewWidth, kViewHeight);
    }
    std::size_t smallCount = 0;
    for (auto [width, height] : {std::pair{640, 480}, std::pair{7680, 4320}, std::pair{16384, 16384}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TMadeBitmap made(width, height);
        TAllocationFigures figures;
        {
            TAllocationWatch watch;
            picture.Load(made, kViewWidth, kViewHeight, {TCodePath::Fastest, 2});
            figures = watch.Figures();
        }
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        ::testing::Test::RecordProperty(name + "_largest", std::to_string(figures.Largest));
        ::testing::Test::RecordProperty(name + "_peak", std::to_string(figures.Peak));
        ::testing::Test::RecordProperty(name + "_blocks", std::to_string(figures.Count));
        EXPECT_EQ(width, picture.Width());
        EXPECT_EQ(height, picture.Height());
        EXPECT_EQ(view, figures.Largest);
        // The picture being made, and for each of the two bands its read
        // buffer, a row and the column sums of a few target rows.
        EXPECT_LT(figures.Peak, std::size_t(4) << 20) << figures.Peak;
        // Blocks for the weights (one list per target row and column), the
        // bands' buffers; none for a row of the picture: a few dozen more
        // for the large pictures, whose bands keep sums in place of rows,
        // where one per row would be thousands.
        if (!smallCount)
            smallCount = figures.Count;
        EXPECT_LE(figures.Count, smallCount + 64);
    }
}

// What a load holds at once does not grow with the picture's width or
// height beyond what its bands need to read: per band, the one row it
// decodes at a time (as stored, and as pixels), a read buffer of fixed size
// and the last rows of a band up to a fixed bound (the ring, 128 KiB, and its
// list of rows). Nothing is kept per column for every row of the view, nor
// per row for every column: a 1,000,000 x 1 picture once took 4 GiB, and a
// 1 x 1,000,000 one 24 MiB of weights. Two bands, as on a machine of two
// cores.
TEST(ViewPictureMemory, WhatALoadHoldsDoesNotGrowWithThePicturesWidthOrHeight)
{
    TViewPicture picture;
    {
        TMadeBitmap warm(64, 64);  // the worker threads are made at the first load
        picture.Load(warm, kViewWidth, kViewHeight);
    }
    constexpr int kBands = 2;
    auto peakOf = [&](int width, int height) {
        TMadeBitmap made(width, height);
        TAllocationWatch watch;
        picture.Load(made, kViewWidth, kViewHeight, {TCodePath::Fastest, kBands});
        EXPECT_EQ(width, picture.Width());
        EXPECT_EQ(height, picture.Height());
        const std::size_t peak = watch.Figures().Peak;
        ::testing::Test::RecordProperty(std::to_string(width) + "x" + std::to_string(height) + "_peak",
                                        std::to_string(peak));
        return peak;
    };
    constexpr std::size_t kWide = 1000000;
    constexpr std::size_t kOneRow = kWide * sizeof(TColor32) + (kWide * 3 + 3) / 4 * 4;
    constexpr std::size_t kReading = kBands * 512 * 1024;
    for (int rows : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const std::size_t small = peakOf(1000, rows);
        EXPECT_LE(peakOf(static_cast<int>(kWide), rows), small + kBands * kOneRow + kReading);
    }
    for (int columns : {1, 2}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::size_t small = peakOf(columns, 1000);
        EXPECT_LE(peakOf(columns, 1000000), small + kReading);
    }
}

}  // namespace
