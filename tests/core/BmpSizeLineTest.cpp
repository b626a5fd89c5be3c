// Which pictures the reader takes by their size: each side up to
// kMaxBitmapSide whatever the pixel count, as long as the file holds the
// pixels it claims; a file that claims more is refused at once, before any
// block of the size it claims is asked for; and a whole picture too large
// for the process is a clear error.
#include "AllocationWatch.h"
#include "BmpDecoder.h"
#include "BmpTestChecks.h"
#include "BmpTestFiles.h"
#include "StreamedStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file of headers followed by zeros up to a given size, without the
// zeros: pictures of any size at no cost. Zeros are palette index 0, or RLE
// end-of-line codes.
class TZeroFilledSource : public TByteSource {
public:
    TZeroFilledSource(std::vector<std::uint8_t> head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        if (offset >= size_)
            return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
        auto* out = static_cast<std::uint8_t*>(into);
        std::memset(out, 0, n);
        if (offset < head_.size())
            std::memcpy(out, head_.data() + offset, std::min<std::size_t>(n, head_.size() - offset));
        return n;
    }

private:
    std::vector<std::uint8_t> head_;
    std::uint64_t size_;
};

struct TSizeCase {
    const char* Name;
    std::int64_t Width;
    std::int64_t Height;
    int Bits;
    int Compression;          // 0 uncompressed, 1 RLE8
    std::int64_t DataChange;  // bytes added to (or, negative, taken from) the least data the picture needs
    bool Read;
};

// The pixel data that a picture needs at least: uncompressed, every row but
// the last with its padding; RLE8, the reader's plausibility bound.
std::uint64_t LeastData(const TSizeCase& c)
{
    const auto width = static_cast<std::uint64_t>(c.Width), height = static_cast<std::uint64_t>(c.Height);
    if (c.Compression == 1) {
        const std::uint64_t pixels = width * height, slack = std::uint64_t(1) << 20;
        return std::max<std::uint64_t>(2, pixels > slack ? (pixels - slack + 127) / 128 : 0);
    }
    const std::uint64_t bits = width * static_cast<std::uint64_t>(c.Bits);
    return (bits + 31) / 32 * 4 * (height - 1) + (bits + 7) / 8;
}

TZeroFilledSource SourceOf(const TSizeCase& c)
{
    TBmpLayout layout;
    layout.Width = static_cast<std::int32_t>(c.Width);
    layout.Height = static_cast<std::int32_t>(c.Height);
    layout.BitCount = static_cast<std::uint16_t>(c.Bits);
    layout.Compression = static_cast<std::uint32_t>(c.Compression);
    if (c.Bits <= 8)
        layout.Palette = {0x336699, 0xFFFFFF};
    const std::vector<std::uint8_t> head = MakeBmp(layout);
    return TZeroFilledSource(head, head.size() + LeastData(c) + static_cast<std::uint64_t>(c.DataChange));
}

constexpr std::int64_t kSide = kMaxBitmapSide;

// Blocks that a refusal may ask for: the reader's buffer and the like.
constexpr std::size_t kSmallBlock = 256 * 1024;

TEST(BmpSizeLine, PicturesAreTakenByTheirSidesAndTheFileNotByTheirPixelCount)
{
    const TSizeCase cases[] = {
        {"16384 x 16384 1-bit, the largest once", 16384, 16384, 1, 0, 0, true},
        {"16385 x 16384 1-bit, one column more", 16385, 16384, 1, 0, 0, true},
        {"16385 x 16384 1-bit, one byte short", 16385, 16384, 1, 0, -1, false},
        {"the widest 1-bit", kSide, 1, 1, 0, 0, true},
        {"the widest 1-bit, one byte short", kSide, 1, 1, 0, -1, false},
        {"one column wider than the widest", kSide + 1, 1, 1, 0, 0, false},
        {"the tallest 1-bit", 1, kSide, 1, 0, 0, true},
        {"one row taller than the tallest", 1, kSide + 1, 1, 0, 0, false},
        {"the widest 32-bit, two rows", kSide, 2, 32, 0, 0, true},
        {"the widest 32-bit, two rows, one byte short", kSide, 2, 32, 0, -1, false},
        {"20000 x 20000 RLE8 at the plausibility bound", 20000, 20000, 8, 1, 0, true},
        {"20000 x 20000 RLE8 one byte below it", 20000, 20000, 8, 1, -1, false},
        {"the widest RLE8, one row", kSide, 1, 8, 1, 0, true},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZeroFilledSource source = SourceOf(c);
        // Read and checked row by row as the view reads a picture, each row
        // dropped: what the view keeps of it is the stretch's to bound.
        TBitmap32 nothing;
        TAllocationWatch watch;
        const std::string error = ErrorOf([&] {
            const TPictureSize size = StretchBmp(source, nothing);
            EXPECT_EQ(c.Width, size.Width);
            EXPECT_EQ(c.Height, size.Height);
        });
        if (c.Read) {
            EXPECT_EQ("(no error)", error);
        } else {
            EXPECT_EQ(kInvalidBitmapMessage, error);
            // Refused from its header, before anything of the size it claims.
            EXPECT_LE(watch.Figures().Largest, kSmallBlock);
        }
    }
}

TEST(BmpSizeLine, AWholePictureTooLargeForTheProcessIsOutOfMemory)
{
    // 1,048,576 x 1,048,576 x 4 bytes: 4 TiB, more than any process holds
    // (and more than a 32-bit one can even count), from a file that holds
    // every pixel.
    for (int bits : {1, 8}) {
        SCOPED_TRACE(bits);
        TZeroFilledSource source = SourceOf({"", kSide, kSide, bits, 0, 0, true});
        TBitmap32 whole;
        EXPECT_EQ("Out of memory", ErrorOf([&] { DecodeBmp(source, whole); }));
        EXPECT_TRUE(whole.Empty());
    }
}

}  // namespace
