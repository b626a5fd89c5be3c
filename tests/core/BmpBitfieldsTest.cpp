// 32-bit pictures with bit-field masks: only the standard masks may take the
// plain rows' fast loops; any other mask of any channel is read through the
// masks, on every code path and for rows long enough for the vector loops.
#include "BmpDecoder.h"
#include "BmpTestFiles.h"
#include "CodePath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Hex(TColor32 color)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << color;
    return text.str();
}

// Every pixel the stored value 0x4433221F: bytes 1F 22 33 44 in the file.
constexpr std::uint32_t kStored = 0x4433221F;

std::vector<std::uint8_t> UniformBitfieldPicture(int width, const std::vector<std::uint32_t>& masks)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = 3;
    layout.BitCount = 32;
    layout.Compression = 3;
    layout.HeaderSize = masks.size() == 4 ? 108 : 40;  // an alpha mask needs a V4 header
    layout.Masks = masks;
    layout.Pixels = PackRows(width, 3, 32, [](int, int) { return kStored; });
    return MakeBmp(layout);
}

}  // namespace

TEST(BmpBitfields, EveryMaskOfEveryChannelIsReadAsItStandsOnEveryPath)
{
    struct Case {
        const char* Name;
        std::vector<std::uint32_t> Masks;  // red, green, blue[, alpha]
        TColor32 Pixel;
    };
    const Case cases[] = {
        {"standard", {0xFF0000, 0xFF00, 0xFF}, 0xFF33221F},
        {"standard with alpha", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x4433221F},
        {"no blue", {0xFF0000, 0xFF00, 0}, 0xFF332200},
        {"blue in the high nibble", {0xFF0000, 0xFF00, 0xF0}, 0xFF332211},
        {"blue in the low nibble", {0xFF0000, 0xFF00, 0x0F}, 0xFF3322FF},
        {"blue in the spare byte", {0xFF0000, 0xFF00, 0xFF000000}, 0xFF332244},
        {"no green", {0xFF0000, 0, 0xFF}, 0xFF33001F},
        {"green in the spare byte", {0xFF0000, 0xFF000000, 0xFF}, 0xFF33441F},
        {"no red", {0, 0xFF00, 0xFF}, 0xFF00221F},
        {"red and green swapped", {0xFF00, 0xFF0000, 0xFF}, 0xFF22331F},
        {"alpha of four bits", {0xFF0000, 0xFF00, 0xFF, 0x0F000000}, 0x4433221F},
        {"alpha of two bits", {0xFF0000, 0xFF00, 0xFF, 0x30000000}, 0x0033221F},
    };
    for (const Case& c : cases)
        for (int width : {1, 7, 8, 33})
            for (TCodePath path : AvailablePaths()) {
                SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(width) + " wide, " + PathName(path));
                const std::vector<std::uint8_t> file = UniformBitfieldPicture(width, c.Masks);
                const TBitmap32 picture = DecodeBmp(file.data(), file.size(), {path, 1});
                ASSERT_EQ(width, picture.Width());
                ASSERT_EQ(3, picture.Height());
                for (std::size_t i = 0; i < picture.PixelCount(); ++i)
                    ASSERT_EQ(Hex(c.Pixel), Hex(picture.Pixels()[i])) << "pixel " << i;
            }
}

// A 16-bit pixel is two bytes: a mask above them takes nothing (and never
// the next pixel's bytes).
TEST(BmpBitfields, A16BitMaskAboveThePixelsTwoBytesReadsAsZero)
{
    TBmpLayout layout;
    layout.Width = 9;
    layout.Height = 2;
    layout.BitCount = 16;
    layout.Compression = 3;
    layout.Masks = {0xF800, 0x07E0, 0xFF0000};
    layout.Pixels = PackRows(9, 2, 16, [](int x, int) { return x % 2 ? 0xFFFFu : 0x0000u; });
    const std::vector<std::uint8_t> file = MakeBmp(layout);
    for (TCodePath path : AvailablePaths()) {
        SCOPED_TRACE(PathName(path));
        const TBitmap32 picture = DecodeBmp(file.data(), file.size(), {path, 1});
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(Hex(x % 2 ? 0xFFFFFF00 : 0xFF000000), Hex(picture.Pixel(x, y))) << x << ", " << y;
    }
}
