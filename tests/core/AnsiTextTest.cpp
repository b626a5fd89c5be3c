#include "AnsiText.h"

#include <gtest/gtest.h>

namespace {

// Lead bytes of the Korean code page 949.
bool KoreanLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool NoLeadBytes(unsigned char)
{
    return false;
}

}  // namespace

TEST(AnsiText, FindsThePatternAtCharacterBoundariesOnly)
{
    constexpr auto npos = std::string_view::npos;
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t expected;
    };
    const Case cases[] = {
        {"plain", "C:\\PICS\\SEA.BMP", 11},
        {"in the folder part", "C:\\A.BMP\\X.TXT", 4},
        {"absent", "C:\\PICS\\SEA.JPG", npos},
        {"after double-byte characters", "C:\\\xB1\xD7\xB8\xB2.BMP", 7},
        // 0xB1 0x2E would be a lead byte and a '.' trail; the byte pair is one character,
        // so the '.' inside it does not start a match.
        {"inside a double-byte character", "\xB1.BMP", npos},
        {"empty text", "", npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindAtCharacterBoundary(c.text, ".BMP", KoreanLeadByte), c.expected);
    }
    EXPECT_EQ(FindAtCharacterBoundary("\xB1.BMP", ".BMP", NoLeadBytes), 1u);
    EXPECT_EQ(FindAtCharacterBoundary("X.BM", ".BMP", NoLeadBytes), npos);  // never reads past the end
}
