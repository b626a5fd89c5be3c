// A bitmap that changes while it is read: the file is cut between its header
// and its pixels after the reader has opened it and taken its size. The
// reader must meet the short read as it meets a short file: a clear error,
// never a crash, a hang or a picture made of what was not there.
#include "BmpDecoder.h"
#include "BmpFile.h"
#include "BmpTestFiles.h"
#include "Exception.h"
#include "LinearResampler.h"
#include "StreamedStretch.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A file source that runs a step once, after its first read (reads may come
// from several threads).
class TChangingFile : public TByteSource {
public:
    TChangingFile(const std::string& path, std::function<void()> afterFirstRead)
        : file_(path), afterFirstRead_(std::move(afterFirstRead))
    {
    }
    std::uint64_t Size() const override { return file_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        const std::size_t got = file_.ReadAt(offset, into, count);
        std::call_once(once_, afterFirstRead_);
        return got;
    }

private:
    TBmpFile file_;
    std::function<void()> afterFirstRead_;
    std::once_flag once_;
};

// What a read at offset gets of bytes that end at end.
std::size_t CopyBefore(const std::vector<std::uint8_t>& bytes, std::size_t end, std::uint64_t offset, void* into,
                       std::size_t count)
{
    if (offset >= end)
        return 0;
    const std::size_t n = std::min<std::uint64_t>(count, end - offset);
    std::copy_n(bytes.data() + offset, n, static_cast<std::uint8_t*>(into));
    return n;
}

// Memory that claims its whole size but gives only its first bytes.
class TCutMemory : public TByteSource {
public:
    TCutMemory(const std::vector<std::uint8_t>& bytes, std::size_t given) : bytes_(bytes), given_(given) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        return CopyBefore(bytes_, given_, offset, into, count);
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t given_;
};

// Memory that ends at a cut from the first read that starts at a given
// offset on: a file that shrinks when the reader comes back there.
class TShrinkingMemory : public TByteSource {
public:
    TShrinkingMemory(const std::vector<std::uint8_t>& bytes, std::uint64_t at, std::size_t cut)
        : bytes_(bytes), at_(at), cut_(cut)
    {
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        if (offset == at_)
            shrunk_ = true;
        return CopyBefore(bytes_, shrunk_ ? cut_ : bytes_.size(), offset, into, count);
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t at_;
    std::size_t cut_;
    std::atomic<bool> shrunk_{false};
};

// Memory whose bytes [from, to) read as runs of one pixel, with no end of
// line among them, from the second read on: RLE codes that change while the
// picture is read, the file's size staying the same.
class TChangingCodes : public TByteSource {
public:
    TChangingCodes(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
        : bytes_(bytes), from_(from), to_(to)
    {
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        const std::size_t n = CopyBefore(bytes_, bytes_.size(), offset, into, count);
        if (reads_++)
            for (std::size_t i = 0; i < n; ++i)
                if (offset + i >= from_ && offset + i < to_)
                    static_cast<std::uint8_t*>(into)[i] = (offset + i - from_) % 2 ? 5 : 1;
        return n;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t from_;
    std::size_t to_;
    std::atomic<int> reads_{0};
};

std::vector<std::uint8_t> Rgb24(int width, int height)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.BitCount = 24;
    layout.Pixels = PackRows(width, height, 24, [](int x, int y) { return (x * 7 + y * 13) & 0xFFFFFF; });
    return MakeBmp(layout);
}

std::vector<std::uint8_t> Pal8Rle(int width, int height)
{
    std::mt19937 random(15);
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.BitCount = 8;
    layout.Compression = 1;
    layout.Palette = RandomPalette(random, 256);
    layout.Pixels = EncodeRle(RandomIndices(random, width, height, 256), false);
    return MakeBmp(layout);
}

// What decoding gives: the error's message, or the picture's size and a
// digest of its pixels.
std::string Outcome(TByteSource& source, TPixelOptions options = {})
{
    try {
        const TBitmap32 bitmap = DecodeBmp(source, options);
        std::uint64_t digest = 1469598103934665603ull;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(bitmap.Pixels());
        const std::size_t size = std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()) * sizeof(TColor32);
        for (std::size_t i = 0; i < size; ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;
        return std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) + " " + std::to_string(digest);
    } catch (const Exception& error) {
        return error.what();
    }
}

std::string Digest(const TBitmap32& bitmap)
{
    std::uint64_t digest = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bitmap.Pixels());
    for (std::size_t i = 0; i < bitmap.PixelCount() * sizeof(TColor32); ++i)
        digest = (digest ^ bytes[i]) * 1099511628211ull;
    return std::to_string(digest);
}

// What reading straight into a 61 x 47 view gives, and what decoding the
// whole picture and stretching it afterwards gives: the error's message, or
// the picture's size and a digest of the view.
std::string ViewOutcome(TByteSource& source, TPixelOptions options = {})
{
    try {
        TBitmap32 view(61, 47);
        const TPictureSize size = StretchBmp(source, view, options);
        return std::to_string(size.Width) + "x" + std::to_string(size.Height) + " " + Digest(view);
    } catch (const Exception& error) {
        return error.what();
    }
}

std::string WholeViewOutcome(TByteSource& source, TPixelOptions options = {})
{
    try {
        const TBitmap32 picture = DecodeBmp(source, options);
        return std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " " +
               Digest(TLinearResampler::Stretch(picture, 61, 47));
    } catch (const Exception& error) {
        return error.what();
    }
}

// What a file holding only the first bytes gives.
std::string ShortFileOutcome(const std::vector<std::uint8_t>& bytes, std::size_t length)
{
    TMemorySource source(bytes.data(), length);
    return Outcome(source);
}

struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::size_t HeaderEnd;
};

// Larger than the reader's first read, so that a cut can fall between two reads.
std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    cases.push_back({"24-bit", Rgb24(700, 400), 54});
    cases.push_back({"RLE8", Pal8Rle(2400, 1800), 54 + 1024});
    return cases;
}

}  // namespace

// The file is cut to its header after the reader's first read.
TEST(ShortRead, FileCutWhileOpenGivesInvalidBitmap)
{
    const TCase c = Cases()[0];
    ASSERT_GT(c.Bytes.size(), 300u * 1024u);
    TTempFolder folder;
    const std::string path = folder / "changing.bmp";
    WriteWholeFile(path, c.Bytes);
    TChangingFile whole(path, [] {});
    EXPECT_EQ(Outcome(whole), ShortFileOutcome(c.Bytes, c.Bytes.size()));

    TChangingFile changing(path, [&] { std::filesystem::resize_file(path, c.HeaderEnd); });
    EXPECT_EQ(Outcome(changing), kInvalidBitmapMessage);
    EXPECT_EQ(ReadWholeFile(path).size(), c.HeaderEnd);
}

// A source that ends before the size it gave: met as a file of the bytes that
// were there, at every cut.
TEST(ShortRead, SourceEndingEarlyIsMetAsTheShortFile)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        ASSERT_GT(c.Bytes.size(), 300u * 1024u);
        for (std::size_t given : {std::size_t(0), std::size_t(14), c.HeaderEnd - 1, std::size_t(256 * 1024),
                                  std::size_t(256 * 1024 + 1), c.Bytes.size() - 1}) {
            SCOPED_TRACE(given);
            TCutMemory source(c.Bytes, given);
            EXPECT_EQ(Outcome(source), ShortFileOutcome(c.Bytes, given));
        }
    }
}

// Cut after its header, below the length of RLE data that is plausible for
// the picture, the source is refused as a file of those bytes is, with any
// number of bands (the size it gave would have passed); cut at that length,
// it gives the short file's picture.
TEST(ShortRead, RleCutAfterItsHeaderIsMetAsTheShortFile)
{
    const TCase c = Cases()[1];
    // About a byte per 128 pixels, past the first 2^20 pixels.
    const std::size_t plausible = c.HeaderEnd + (2400 * 1800 - (1 << 20) + 127) / 128;
    for (std::size_t given : {c.HeaderEnd, c.HeaderEnd + 1, c.HeaderEnd + 100, plausible - 1, plausible}) {
        SCOPED_TRACE(given);
        const std::string expected = ShortFileOutcome(c.Bytes, given);
        EXPECT_EQ(expected == kInvalidBitmapMessage, given < plausible);
        for (int threads : {0, 1, 2, 7}) {
            SCOPED_TRACE(threads);
            TCutMemory source(c.Bytes, given);
            EXPECT_EQ(Outcome(source, {TCodePath::Fastest, threads}), expected);
        }
    }
}

// An RLE picture in bands: the bands' plan reads the codes through (on from
// the header's buffer), then the file shrinks, within the first band's part,
// when that band starts to read. A band cut short must not leave its rows as
// the bitmap held them: the picture is refused.
TEST(ShortRead, RleShrinkingAfterTheBandsPlanIsRefused)
{
    const TCase c = Cases()[1];
    for (std::size_t cut : {c.HeaderEnd + 30000, c.HeaderEnd + 100000}) {
        SCOPED_TRACE(cut);
        TShrinkingMemory source(c.Bytes, c.HeaderEnd, cut);
        EXPECT_EQ(Outcome(source, {TCodePath::Fastest, 4}), kInvalidBitmapMessage);
    }
}

// RLE codes that change while the picture is read, the file keeping its
// size: the first band's codes, read again by the band, no longer reach the
// band's end, and rows of it would never be decoded. The picture is refused
// rather than left with rows as the memory held them.
TEST(ShortRead, RleCodesChangingAfterTheBandsPlanAreRefused)
{
    const TCase c = Cases()[1];
    const std::size_t from = c.HeaderEnd, to = c.HeaderEnd + (c.Bytes.size() - c.HeaderEnd) / 4 / 2 * 2;
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        TChangingCodes whole(c.Bytes, from, to);
        EXPECT_EQ(Outcome(whole, {TCodePath::Fastest, threads}), kInvalidBitmapMessage);
        TChangingCodes streamed(c.Bytes, from, to);
        EXPECT_EQ(ViewOutcome(streamed, {TCodePath::Fastest, threads}), kInvalidBitmapMessage);
    }
}

// Read straight into a view, a source that ends early, shrinks or changes
// while it is read gives what decoding it whole and stretching it gives: the
// same error, or the same picture size and view.
TEST(ShortRead, TheViewsReadMeetsShortAndShrinkingSourcesAsTheWholeDecode)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        for (std::size_t given : {std::size_t(0), std::size_t(14), c.HeaderEnd - 1, c.HeaderEnd + 100,
                                  std::size_t(256 * 1024 + 1), c.Bytes.size() - 1, c.Bytes.size()})
            for (int threads : {1, 3}) {
                SCOPED_TRACE(std::to_string(given) + " bytes, " + std::to_string(threads) + " bands");
                TCutMemory whole(c.Bytes, given), streamed(c.Bytes, given);
                EXPECT_EQ(WholeViewOutcome(whole, {TCodePath::Fastest, threads}),
                          ViewOutcome(streamed, {TCodePath::Fastest, threads}));
            }
    }
    const TCase rle = Cases()[1];
    for (std::size_t cut : {rle.HeaderEnd + 30000, rle.HeaderEnd + 100000}) {
        SCOPED_TRACE(cut);
        TShrinkingMemory source(rle.Bytes, rle.HeaderEnd, cut);
        EXPECT_EQ(ViewOutcome(source, {TCodePath::Fastest, 4}), kInvalidBitmapMessage);
    }
}
