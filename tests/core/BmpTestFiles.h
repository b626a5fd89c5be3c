#pragma once
// Bitmap files made in the tests: a small writer for every header and pixel
// layout the reader knows, an RLE encoder, and seeded random pictures.

#include "Bitmap32.h"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

struct TBmpLayout {
    std::uint32_t HeaderSize = 40;
    std::int32_t Width = 1;
    std::int32_t Height = 1;  // negative: top-down
    std::uint16_t Planes = 1;
    std::uint16_t BitCount = 24;
    std::uint32_t Compression = 0;
    std::uint32_t ColorsUsed = 0;
    std::vector<std::uint32_t> Masks;          // written after a 40-byte header, inside larger ones
    std::vector<std::uint32_t> Palette;        // 0x00RRGGBB entries, 4 bytes each (3 for a 12-byte header)
    std::vector<std::uint8_t> Pixels;          // the stored pixel data, rows already padded
    std::optional<std::uint32_t> PixelOffset;  // default: right after the palette
};

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline std::vector<std::uint8_t> MakeBmp(const TBmpLayout& layout)
{
    std::vector<std::uint8_t> info;
    Put32(info, layout.HeaderSize);
    if (layout.HeaderSize == 12) {
        Put16(info, static_cast<std::uint32_t>(layout.Width));
        Put16(info, static_cast<std::uint32_t>(layout.Height));
        Put16(info, layout.Planes);
        Put16(info, layout.BitCount);
    } else {
        Put32(info, static_cast<std::uint32_t>(layout.Width));
        Put32(info, static_cast<std::uint32_t>(layout.Height));
        Put16(info, layout.Planes);
        Put16(info, layout.BitCount);
        if (layout.HeaderSize >= 40) {
            Put32(info, layout.Compression);
            Put32(info, static_cast<std::uint32_t>(layout.Pixels.size()));
            Put32(info, 2835);
            Put32(info, 2835);
            Put32(info, layout.ColorsUsed);
            Put32(info, 0);
        }
    }
    std::size_t masksInHeader = 0;
    if (layout.HeaderSize > 40)
        for (; masksInHeader < layout.Masks.size() && info.size() < layout.HeaderSize; ++masksInHeader)
            Put32(info, layout.Masks[masksInHeader]);
    info.resize(layout.HeaderSize, 0);
    for (std::size_t i = masksInHeader; i < layout.Masks.size(); ++i)
        Put32(info, layout.Masks[i]);
    for (std::uint32_t color : layout.Palette) {
        info.push_back(static_cast<std::uint8_t>(color));
        info.push_back(static_cast<std::uint8_t>(color >> 8));
        info.push_back(static_cast<std::uint8_t>(color >> 16));
        if (layout.HeaderSize != 12)
            info.push_back(0);
    }
    const auto offset = layout.PixelOffset.value_or(static_cast<std::uint32_t>(14 + info.size()));
    std::vector<std::uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + layout.Pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    while (file.size() < offset)
        file.push_back(0);
    file.insert(file.end(), layout.Pixels.begin(), layout.Pixels.end());
    return file;
}

// Stored rows (bottom-up, padded to 4 bytes) of indices or packed pixels:
// value(x, y) gives the bits of pixel (x, y), y counted from the top.
template <class Value>
std::vector<std::uint8_t> PackRows(int width, int height, int bits, Value value)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    std::vector<std::uint8_t> data(stride * static_cast<std::size_t>(height), 0);
    for (int row = 0; row < height; ++row) {
        std::uint8_t* out = &data[static_cast<std::size_t>(row) * stride];
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits >= 8) {
                for (int b = 0; b < bits / 8; ++b)
                    out[static_cast<std::size_t>(x * (bits / 8) + b)] = static_cast<std::uint8_t>(v >> (8 * b));
            } else {
                const int bit = x * bits;
                out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | v << (8 - bits - bit % 8));
            }
        }
    }
    return data;
}

// RLE8 or RLE4 data for rows of indices (top row first in `indices`), as an
// encoder writes it: runs where pixels repeat, literal runs elsewhere, an
// end-of-line after each row and an end-of-picture at the end.
inline std::vector<std::uint8_t> EncodeRle(const std::vector<std::vector<std::uint8_t>>& indices, bool rle4)
{
    std::vector<std::uint8_t> out;
    auto same = [](const std::vector<std::uint8_t>& r, std::size_t at) {
        return at + 2 < r.size() && r[at] == r[at + 1] && r[at] == r[at + 2];
    };
    for (auto row = indices.rbegin(); row != indices.rend(); ++row) {
        const std::vector<std::uint8_t>& r = *row;
        std::size_t x = 0;
        while (x < r.size()) {
            std::size_t literal = 0;
            while (x + literal < r.size() && literal < 255 && !same(r, x + literal))
                ++literal;
            if (literal >= 3) {
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(literal));
                std::vector<std::uint8_t> bytes;
                for (std::size_t i = 0; i < literal; ++i) {
                    if (!rle4)
                        bytes.push_back(r[x + i]);
                    else if (i % 2 == 0)
                        bytes.push_back(static_cast<std::uint8_t>(r[x + i] << 4));
                    else
                        bytes.back() = static_cast<std::uint8_t>(bytes.back() | r[x + i]);
                }
                if (bytes.size() % 2)
                    bytes.push_back(0);
                out.insert(out.end(), bytes.begin(), bytes.end());
                x += literal;
                continue;
            }
            std::size_t run = 1;
            while (x + run < r.size() && run < 255 && r[x + run] == r[x])
                ++run;
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(rle4 ? static_cast<std::uint8_t>(r[x] << 4 | r[x]) : r[x]);
            x += run;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

inline std::vector<std::uint32_t> RandomPalette(std::mt19937& random, int count)
{
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(random() & 0xFFFFFF);
    return palette;
}

// Indices with runs of random length, as in a picture with flat areas.
inline std::vector<std::vector<std::uint8_t>> RandomIndices(std::mt19937& random, int width, int height, int colors)
{
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    for (auto& row : rows) {
        while (row.size() < static_cast<std::size_t>(width)) {
            const auto value = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colors));
            const std::size_t run = random() % 3 == 0 ? 1 + random() % 40 : 1;
            for (std::size_t i = 0; i < run && row.size() < static_cast<std::size_t>(width); ++i)
                row.push_back(value);
        }
    }
    return rows;
}

// An RLE8 (or RLE4) picture of a random palette and random indices; the
// indices go to *indices too where the caller wants to check them.
inline TBmpLayout RandomRleLayout(std::mt19937& random, int width, int height, bool rle4,
                                  std::vector<std::vector<std::uint8_t>>* indices = nullptr)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.BitCount = rle4 ? 4 : 8;
    layout.Compression = rle4 ? 2 : 1;
    layout.Palette = RandomPalette(random, rle4 ? 16 : 256);
    const auto drawn = RandomIndices(random, width, height, rle4 ? 16 : 256);
    layout.Pixels = EncodeRle(drawn, rle4);
    if (indices)
        *indices = drawn;
    return layout;
}

// A random picture of one of seven layouts (0: 24 bits, 1: 32 bits, 2: 32
// bits with alpha, 3: 16 bits 5-6-5, 4, 5, 6: 1, 4 and 8 bits through a
// palette) and the pixels it must read back as.
struct TMadePicture {
    std::vector<std::uint8_t> File;
    std::vector<TColor32> Expected;  // top-down
};

inline TMadePicture MakeRandomPicture(std::mt19937& random, int width, int height, int kind)
{
    TMadePicture made;
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    auto expect = [&](auto color) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                made.Expected.push_back(color(x, y));
    };
    std::vector<std::uint32_t> values(static_cast<std::size_t>(width * height));
    for (auto& v : values)
        v = static_cast<std::uint32_t>(random());
    auto value = [&](int x, int y) { return values[static_cast<std::size_t>(y * width + x)]; };
    switch (kind) {
    case 0:  // 24 bits
        layout.BitCount = 24;
        layout.Pixels = PackRows(width, height, 24, [&](int x, int y) { return value(x, y) & 0xFFFFFF; });
        expect([&](int x, int y) { return kOpaqueBlack32 | (value(x, y) & 0xFFFFFF); });
        break;
    case 1:  // 32 bits, spare byte set: still opaque
        layout.BitCount = 32;
        layout.Pixels = PackRows(width, height, 32, value);
        expect([&](int x, int y) { return kOpaqueBlack32 | (value(x, y) & 0xFFFFFF); });
        break;
    case 2:  // 32 bits with an alpha mask in a V5 header
        layout.HeaderSize = 124;
        layout.BitCount = 32;
        layout.Compression = 3;
        layout.Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        layout.Pixels = PackRows(width, height, 32, value);
        expect(value);
        break;
    case 3:  // 16 bits 5-6-5
        layout.BitCount = 16;
        layout.Compression = 3;
        layout.Masks = {0xF800, 0x07E0, 0x001F};
        layout.Pixels = PackRows(width, height, 16, [&](int x, int y) { return value(x, y) & 0xFFFF; });
        expect([&](int x, int y) {
            const std::uint32_t v = value(x, y) & 0xFFFF;
            const std::uint32_t r = ((v >> 11) * 255 + 15) / 31, g = ((v >> 5 & 63) * 255 + 31) / 63,
                                b = ((v & 31) * 255 + 15) / 31;
            return kOpaqueBlack32 | r << 16 | g << 8 | b;
        });
        break;
    default: {  // 1, 4 and 8 bits through a palette
        const int bits = kind == 4 ? 1 : kind == 5 ? 4 : 8;
        layout.BitCount = static_cast<std::uint16_t>(bits);
        layout.Palette = RandomPalette(random, 1 << bits);
        const std::uint32_t mask = (1u << bits) - 1;
        layout.Pixels = PackRows(width, height, bits, [&](int x, int y) { return value(x, y) & mask; });
        expect([&](int x, int y) { return kOpaqueBlack32 | layout.Palette[value(x, y) & mask]; });
        break;
    }
    }
    made.File = MakeBmp(layout);
    return made;
}
