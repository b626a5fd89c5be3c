// The bitmap reader against hostile files: headers that must be refused, RLE
// data cut short or running over its picture, and the largest pictures it
// admits.
#include "BmpDecoder.h"
#include "BmpTestChecks.h"
#include "BmpTestFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Two kinds of damage are put through the decoder. Headers it must refuse come from a table of
// named builders, each run as its turn comes and decoded on two code paths while an observer
// checks that no bitmap was started. Damaged RLE streams must still give a full-sized, opaque
// picture. The builders start from a small layout and either change it before the file is made or
// patch and cut the finished bytes. A last test reads very wide and very tall pictures to show
// that the limits leave them alone.
struct THostileCase {
    const char* Name;
    std::function<std::vector<std::uint8_t>()> File;
};

// The layout is taken by value, so a case changes its own copy. MakeBmp runs after the change and
// builds the file from the altered layout, whereas Patched32 touches four bytes of a finished file
// and leaves the rest as it was.
std::vector<std::uint8_t> With(TBmpLayout layout, const std::function<void(TBmpLayout&)>& change)
{
    change(layout);
    return MakeBmp(layout);
}

std::vector<std::uint8_t> Patched32(std::vector<std::uint8_t> file, std::size_t at, std::uint32_t value)
{
    std::vector<std::uint8_t> field;
    Put32(field, value);
    // A file too short to hold the whole field comes back unchanged and without an error, so a
    // case that cuts the file must leave at least at + 4 bytes for the patch to take effect.
    if (file.size() >= at + field.size())
        std::copy(field.begin(), field.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

std::vector<std::uint8_t> Rle8(int width, int height, std::vector<std::uint8_t> data)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.BitCount = 8;
    layout.Compression = 1;
    // The one palette entry is white, so index 0 decodes to white; the streams below also use
    // indices past it, such as 7.
    layout.Palette = {0xFFFFFF};
    layout.Pixels = std::move(data);
    return MakeBmp(layout);
}

TEST(BmpDecoderTest, HostileHeadersAreRefusedAsNotValid)
{
    const std::vector<THostileCase> cases = {
        {"empty file", [] { return std::vector<std::uint8_t>{}; }},
        {"no BM signature",
         [] {
             auto f = MakeBmp(Plain24(2, 2));
             f[0] = 'A';
             return f;
         }},
        {"cut in the file header",
         [] {
             auto f = MakeBmp(Plain24(2, 2));
             f.resize(10);
             return f;
         }},
        {"cut in the info header",
         [] {
             auto f = MakeBmp(Plain24(2, 2));
             // The two headers take 14 + 40 bytes, so 30 leaves only 16 bytes of the second.
             f.resize(30);
             return f;
         }},
        {"unknown header size", [] { return Patched32(MakeBmp(Plain24(2, 2)), 14, 41); }},
        {"header size past the end",
         [] {
             auto f = MakeBmp(Plain24(2, 2));
             // Cut first, then patched: the size field at 14 survives the cut, and a header of 124
             // bytes would end at 138, far beyond the 60 left.
             f.resize(60);
             return Patched32(f, 14, 124);
         }},
        {"zero width", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Width = 0; }); }},
        {"negative width", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Width = -2; }); }},
        {"zero height", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Height = 0; }); }},
        {"height of -2^31", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Height = INT32_MIN; }); }},
        {"width x height past 32 bits",
         [] {
             return With(Plain24(2, 2), [](TBmpLayout& s) {
                 // The product wraps to 1 in 32-bit arithmetic, so a check made in that width
                 // would take this for a single pixel.
                 s.Width = 0x7FFFFFFF;
                 s.Height = 0x7FFFFFFF;
             });
         }},
        {"65536 x 4097 in a small file",
         [] {
             return With(Plain24(2, 2), [](TBmpLayout& s) {
                 // This is 2^28 + 65536 pixels, one row more than 2^28.
                 s.Width = 65536;
                 s.Height = 4097;
             });
         }},
        {"16384 x 16384 in a small file",
         [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Width = s.Height = 16384; }); }},
        {"a side past the widest",
         [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Width = kMaxBitmapSide + 1; }); }},
        {"row of 2^33 bits",
         [] {
             return With(Plain24(2, 2), [](TBmpLayout& s) {
                 s.BitCount = 32;
                 // 2^28 pixels of 32 bits make 2^33 bits, which wraps to 0 in 32 bits and would
                 // make the row look empty.
                 s.Width = 1 << 28;
                 s.Height = 1;
             });
         }},
        {"pixel data cut short",
         [] {
             auto f = MakeBmp(Plain24(9, 9));
             // A row is 27 bytes padded to 28, so the cut takes more than one of the nine rows.
             f.resize(f.size() - 40);
             return f;
         }},
        {"pixel offset past the end", [] { return Patched32(MakeBmp(Plain24(2, 2)), 10, 0x7FFFFFF0); }},
        {"pixel offset inside the header",
         [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.PixelOffset = 20; }); }},
        {"planes not 1", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Planes = 2; }); }},
        {"bit count 0", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.BitCount = 0; }); }},
        {"bit count 64", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.BitCount = 64; }); }},
        {"bit count 65535", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.BitCount = 65535; }); }},
        {"unknown compression", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Compression = 7; }); }},
        {"JPEG compression", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Compression = 4; }); }},
        {"RLE8 at 24 bits", [] { return With(Plain24(2, 2), [](TBmpLayout& s) { s.Compression = 1; }); }},
        {"bit fields at 24 bits",
         [] {
             return With(Plain24(2, 2), [](TBmpLayout& s) {
                 s.Compression = 3;
                 s.Masks = {0xFF0000, 0xFF00, 0xFF};
             });
         }},
        {"bit fields cut off",
         [] {
             auto f = With(Plain24(2, 2), [](TBmpLayout& s) {
                 s.BitCount = 32;
                 s.Compression = 3;
             });
             // Only four bytes follow the 54 bytes of headers, while three masks need twelve.
             f.resize(58);
             return f;
         }},
        {"mask with a hole",
         [] {
             return With(Plain24(2, 2), [](TBmpLayout& s) {
                 s.BitCount = 32;
                 s.Compression = 3;
                 // Bits 16 to 19 of the first mask are clear between set bits, so it is not one
                 // unbroken run.
                 s.Masks = {0xF0F000, 0xFF00, 0xFF};
             });
         }},
        {"palette declared far too long",
         [] {
             return With(Plain24(2, 2), [](TBmpLayout& s) {
                 s.BitCount = 8;
                 // At four bytes an entry this is 2^32 bytes, which wraps to 0 in 32 bits.
                 s.ColorsUsed = 0x40000000;
                 s.Palette = {1, 2, 3};
             });
         }},
        {"palette cut off by the end of the file",
         [] {
             auto f = With(Plain24(2, 2), [](TBmpLayout& s) {
                 s.BitCount = 8;
                 s.Palette.assign(256, 7);
             });
             // After the headers 46 bytes remain, enough for 11 whole entries of the 256.
             f.resize(100);
             return f;
         }},
        {"top-down RLE",
         [] {
             // The stream itself is well formed, a run of four and then the end of the bitmap,
             // which leaves the negative height as the thing to refuse.
             auto f = Rle8(4, 4, {4, 0, 0, 1});
             return Patched32(f, 22, static_cast<std::uint32_t>(-4));
         }},
        {"RLE bomb: 16384 x 16384 from 4 bytes",
         [] {
             // The two codes are an end of line and an end of bitmap, so no pixel is ever painted,
             // yet the header asks for 2^28 of them.
             return Rle8(16384, 16384, {0, 0, 0, 1});
         }},
        {"RLE bomb: 65535 x 4096 from 1 KiB", [] { return Rle8(65535, 4096, std::vector<std::uint8_t>(1024, 0)); }},
    };
    // Told when the bitmap has been allocated: that must never happen here.
    struct TAllocationWatch : TBitmapRowObserver {
        bool Allocated = false;
        void Start(const TBitmap32&, bool, const std::vector<TRowBand>&) override { Allocated = true; }
        void RowDone(int, int) override {}
    };
    for (const THostileCase& hostile : cases) {
        SCOPED_TRACE(hostile.Name);
        const std::vector<std::uint8_t> file = hostile.File();
        // Both paths must refuse with the same message, and each gets a fresh watch so that one
        // cannot hide behind the other's result.
        for (TCodePath path : {TCodePath::Fastest, TCodePath::Portable}) {
            TMemorySource source(file.data(), file.size());
            TAllocationWatch watch;
            TBitmap32 bitmap;
            EXPECT_EQ(kInvalidBitmapMessage, ErrorOf([&] { DecodeBmp(source, bitmap, path, &watch); }));
            EXPECT_FALSE(watch.Allocated);
        }
    }
}

TEST(BmpDecoderTest, RleDataCutShortOrOverrunningIsReadClipped)
{
    // Every stream is decoded into a picture of 3 x 2. The three runs of 255, for instance, offer
    // 765 pixels to a row of three, and the literal of 255 has only three bytes behind it.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {},                        // no data at all
        {5},                       // half a code
        {0, 2, 3},                 // delta without its second byte
        {0, 200, 1, 2, 3},         // literal run cut short
        {0, 2, 255, 255, 9, 0},    // delta far past the picture, then a run
        {255, 0, 255, 0, 255, 0},  // runs past the row's end, no end of line
        {0, 255, 7, 7, 7},         // literal longer than the row
    };
    for (const auto& data : streams) {
        SCOPED_TRACE(data.size());
        const std::vector<std::uint8_t> file = Rle8(3, 2, data);
        TBitmap32 bitmap;
        // A failure here ends the whole test, since the checks below mean nothing without a
        // decoded bitmap.
        ASSERT_EQ("(no error)", ErrorOf([&] { bitmap = DecodeBmp(file.data(), file.size()); }));
        EXPECT_EQ(3, bitmap.Width());
        // Pixels the stream never reached count too: with no data at all, all six must still be
        // opaque.
        EXPECT_TRUE(AllOpaque(bitmap));
    }
}

TEST(BmpDecoderTest, PicturesOfOddShapesAreReadWhole)
{
    // Wider and taller than any screen, and than a picture of 2^28 pixels.
    for (auto [width, height] :
         {std::pair{16384, 3}, std::pair{3, 16384}, std::pair{300000, 2}, std::pair{2, 300000}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height),
                                                    std::vector<std::uint8_t>(static_cast<std::size_t>(width), 0));
        // A single run covers at most 255 pixels, so a row of 300000 takes at least 1177 of them
        // and tests that the position carries on from run to run.
        const std::vector<std::uint8_t> file = Rle8(width, height, EncodeRle(rows, false));
        const TBitmap32 bitmap = DecodeBmp(file.data(), file.size());
        EXPECT_EQ(width, bitmap.Width());
        EXPECT_EQ(height, bitmap.Height());
        // The far corner is checked because it shows that both the full width and the full height
        // can be addressed; index 0 is the white entry, with full alpha.
        EXPECT_EQ(0xFFFFFFFFu, bitmap.Pixel(width - 1, height - 1));
    }
}

// The observer's contract: each row once, each band's rows in the file's
// order from the band's one thread, final when told.

}  // namespace
