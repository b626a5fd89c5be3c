// A literal run of an RLE picture that reaches past the row's end: the
// pixels that fit are drawn, whatever room is left (none, one, two, more),
// in RLE8 and RLE4, on each code path.
#include "BmpDecoder.h"
#include "BmpTestFiles.h"
#include "CodePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRunColor = 0x101010;

// Palette entry i + 1 for the literal's pixel i.
std::uint32_t LiteralColor(int i)
{
    return 0x200000u * static_cast<std::uint32_t>(i + 1) + 0x0000FFu;
}

// One row: a run of index 0 leaving `room` pixels, then a literal of
// `literal` pixels (indices 1, 2, ...), end of line, end of picture.
std::vector<std::uint8_t> RowWithLiteralAtTheEnd(int width, int room, int literal, bool rle4)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = 1;
    layout.BitCount = rle4 ? 4 : 8;
    layout.Compression = rle4 ? 2 : 1;
    layout.Palette.push_back(kRunColor);
    for (int i = 0; i < literal; ++i)
        layout.Palette.push_back(LiteralColor(i));
    std::vector<std::uint8_t>& codes = layout.Pixels;
    if (width > room) {
        codes.push_back(static_cast<std::uint8_t>(width - room));
        codes.push_back(0);
    }
    codes.push_back(0);
    codes.push_back(static_cast<std::uint8_t>(literal));
    const std::size_t start = codes.size();
    for (int i = 0; i < literal; ++i) {
        const auto index = static_cast<std::uint8_t>(i + 1);
        if (!rle4)
            codes.push_back(index);
        else if (i % 2 == 0)
            codes.push_back(static_cast<std::uint8_t>(index << 4));
        else
            codes.back() = static_cast<std::uint8_t>(codes.back() | index);
    }
    if ((codes.size() - start) % 2)
        codes.push_back(0);
    codes.insert(codes.end(), {0, 0, 0, 1});
    return MakeBmp(layout);
}

}  // namespace

TEST(BmpRleClip, ALiteralPastTheRowsEndDrawsThePixelsThatFit)
{
    for (bool rle4 : {false, true})
        for (int width : {4, 40})
            for (int room : {0, 1, 2, 3})
                for (TCodePath path : {TCodePath::Portable, TCodePath::Fastest}) {
                    const int literal = 5;
                    SCOPED_TRACE(std::string(rle4 ? "RLE4, " : "RLE8, ") + std::to_string(width) + " wide, room for " +
                                 std::to_string(room) + ", " + PathName(path));
                    const std::vector<std::uint8_t> file = RowWithLiteralAtTheEnd(width, room, literal, rle4);
                    const TBitmap32 row = DecodeBmp(file.data(), file.size(), {path, 1});
                    ASSERT_EQ(width, row.Width());
                    for (int x = 0; x < width; ++x) {
                        const int i = x - (width - room);
                        const std::uint32_t color = i < 0 ? kRunColor : LiteralColor(i);
                        EXPECT_EQ(kOpaqueBlack32 | color, row.Pixel(x, 0)) << "x = " << x;
                    }
                }
}
