#include "BmpRows.h"
#include "PixelRowsAvx2.h"

#include <bit>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint64_t kPackedTablePixels = 4096;

// Row converters: one stored row to one bitmap row of width pixels.

void RowIndexed(const std::uint8_t* in, TColor32* out, int width, int bits, const TColor32* palette)
{
    if (bits == 8) {
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            out[x] = palette[in[x]];
            out[x + 1] = palette[in[x + 1]];
            out[x + 2] = palette[in[x + 2]];
            out[x + 3] = palette[in[x + 3]];
        }
        for (; x < width; ++x)
            out[x] = palette[in[x]];
        return;
    }
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        out[x] = palette[(in[x / perByte] >> shift) & mask];
    }
}

// Rows of 1, 2 and 4 bits a byte at a time: for each byte value, the
// pixels it holds (8, 4 or 2) in a table made from the palette, copied out
// whole. The same pixels as RowIndexed, which turns them out one by one.
class TPackedRowTable {
public:
    TPackedRowTable(int bits, const TColor32* palette) : perByte_(8 / bits)
    {
        const unsigned mask = (1u << bits) - 1;
        table_.resize(256 * static_cast<std::size_t>(perByte_));
        for (unsigned byte = 0; byte < 256; ++byte)
            for (int i = 0; i < perByte_; ++i)
                table_[byte * static_cast<unsigned>(perByte_) + static_cast<unsigned>(i)] =
                    palette[(byte >> (8 - bits * (i + 1))) & mask];
    }

    void Convert(const std::uint8_t* in, TColor32* out, int width) const
    {
        const int whole = width / perByte_;
        switch (perByte_) {
        case 8: CopyBytes<8>(in, out, whole); break;
        case 4: CopyBytes<4>(in, out, whole); break;
        default: CopyBytes<2>(in, out, whole); break;
        }
        // The pixels of a last byte that the row ends inside.
        const int done = whole * perByte_;
        if (done < width)
            std::memcpy(out + done, &table_[static_cast<std::size_t>(in[whole]) * static_cast<std::size_t>(perByte_)],
                        static_cast<std::size_t>(width - done) * sizeof(TColor32));
    }

private:
    template <int kPerByte>
    void CopyBytes(const std::uint8_t* in, TColor32* out, int bytes) const
    {
        const TColor32* table = table_.data();
        for (int i = 0; i < bytes; ++i, out += kPerByte)
            std::memcpy(out, table + static_cast<std::size_t>(in[i]) * kPerByte, kPerByte * sizeof(TColor32));
    }

    int perByte_;
    std::vector<TColor32> table_;
};

void Row24Portable(const std::uint8_t* in, TColor32* out, int width)
{
    for (int x = 0; x < width; ++x, in += 3)
        out[x] = kOpaqueBlack32 | static_cast<TColor32>(in[2]) << 16 | static_cast<TColor32>(in[1]) << 8 | in[0];
}

void Row32OpaquePortable(const std::uint8_t* in, TColor32* out, int width)
{
    for (int x = 0; x < width; ++x, in += 4)
        out[x] = kOpaqueBlack32 | static_cast<TColor32>(in[2]) << 16 | static_cast<TColor32>(in[1]) << 8 | in[0];
}

void Row32WithAlphaPortable(const std::uint8_t* in, TColor32* out, int width)
{
    for (int x = 0; x < width; ++x, in += 4)
        out[x] = U32(in);
}

#ifdef __SSE2__
// Four pixels of 3 bytes spread to four lanes of 4 bytes: lane i takes bytes
// 3i..3i+2, which a byte shift of the whole register by i moves into place.
void Row24Sse2(const std::uint8_t* in, TColor32* out, int width)
{
    const __m128i m0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
    const __m128i m1 = _mm_setr_epi32(0, 0x00FFFFFF, 0, 0);
    const __m128i m2 = _mm_setr_epi32(0, 0, 0x00FFFFFF, 0);
    const __m128i m3 = _mm_setr_epi32(0, 0, 0, 0x00FFFFFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaqueBlack32));
    int x = 0;
    // Each load reads 16 bytes for 12: the reader's buffer has spare bytes.
    for (; x + 8 <= width; x += 8, in += 24) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
        const __m128i pa = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(a, m0), _mm_and_si128(_mm_slli_si128(a, 1), m1)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(a, 2), m2), _mm_and_si128(_mm_slli_si128(a, 3), m3)));
        const __m128i pb = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(b, m0), _mm_and_si128(_mm_slli_si128(b, 1), m1)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(b, 2), m2), _mm_and_si128(_mm_slli_si128(b, 3), m3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(pa, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_or_si128(pb, alpha));
    }
    Row24Portable(in, out + x, width - x);
}

// Eight 8-bit pixels a step: their indices in one load, their colours
// gathered into two registers and stored 16 bytes at a time, so that the
// stores no longer set the pace (one per pixel in the plain loop).
void Row8Sse2(const std::uint8_t* in, TColor32* out, int width, const TColor32* palette)
{
    auto color = [palette](std::uint64_t indices, int i) {
        return _mm_cvtsi32_si128(static_cast<int>(palette[(indices >> (8 * i)) & 0xFF]));
    };
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t indices;
        std::memcpy(&indices, in + x, sizeof indices);
        const __m128i a = _mm_unpacklo_epi64(_mm_unpacklo_epi32(color(indices, 0), color(indices, 1)),
                                             _mm_unpacklo_epi32(color(indices, 2), color(indices, 3)));
        const __m128i b = _mm_unpacklo_epi64(_mm_unpacklo_epi32(color(indices, 4), color(indices, 5)),
                                             _mm_unpacklo_epi32(color(indices, 6), color(indices, 7)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), b);
    }
    for (; x < width; ++x)
        out[x] = palette[in[x]];
}

void Row32OpaqueSse2(const std::uint8_t* in, TColor32* out, int width)
{
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaqueBlack32));
    int x = 0;
    for (; x + 8 <= width; x += 8, in += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(a, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_or_si128(b, alpha));
    }
    Row32OpaquePortable(in, out + x, width - x);
}
#endif

// Bit fields of any width: each channel taken out by its mask and scaled to
// 0..255 with rounding (v * 255 / max), through a table where the channel is
// at most 16 bits wide and the band has more pixels than the table entries.
class TBitfieldRow {
public:
    TBitfieldRow(const std::uint32_t (&masks)[4], int bits, std::uint64_t pixels) : bytes_(bits / 8)
    {
        for (int c = 0; c < 4; ++c) {
            TChannel& channel = channels_[c];
            channel.Mask = masks[c];
            if (!channel.Mask) {
                channel.Constant = c == 3 ? 255 : 0;
                continue;
            }
            channel.Shift = std::countr_zero(channel.Mask);
            channel.Max = channel.Mask >> channel.Shift;
            if (channel.Max <= 0xFFFF && channel.Max < pixels) {
                channel.Table.resize(channel.Max + 1);
                for (std::uint32_t v = 0; v <= channel.Max; ++v)
                    channel.Table[v] = Scale(v, channel.Max);
            }
        }
    }

    void Convert(const std::uint8_t* in, TColor32* out, int width) const
    {
        for (int x = 0; x < width; ++x, in += bytes_) {
            const std::uint32_t v = bytes_ == 2 ? U16(in) : U32(in);
            out[x] = Channel(3, v) << 24 | Channel(0, v) << 16 | Channel(1, v) << 8 | Channel(2, v);
        }
    }

private:
    struct TChannel {
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint32_t Max = 0;
        std::uint32_t Constant = 0;
        std::vector<std::uint8_t> Table;
    };

    static std::uint8_t Scale(std::uint64_t v, std::uint64_t max)
    {
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }

    std::uint32_t Channel(int c, std::uint32_t v) const
    {
        const TChannel& channel = channels_[c];
        if (!channel.Mask)
            return channel.Constant;
        const std::uint32_t raw = (v & channel.Mask) >> channel.Shift;
        return channel.Table.empty() ? Scale(raw, channel.Max) : channel.Table[raw];
    }

    int bytes_;
    TChannel channels_[4];
};

using TRowLoop = void (*)(const std::uint8_t* in, TColor32* out, int width);

// The loop of a 24-bit or plain 32-bit row that the code path runs: AVX2 or
// SSE2 where the build has it and the path asks for it, else the portable one.
TRowLoop OpaqueRowLoop(int bits, [[maybe_unused]] TCodePath path)
{
    const bool rgb24 = bits == 24;
#ifdef VELMORA_AVX2
    if (path == TCodePath::Avx2)
        return rgb24 ? Row24Avx2 : Row32OpaqueAvx2;
#endif
#ifdef __SSE2__
    if (path != TCodePath::Portable)
        return rgb24 ? Row24Sse2 : Row32OpaqueSse2;
#endif
    return rgb24 ? Row24Portable : Row32OpaquePortable;
}

}  // namespace

TRowConverter ChooseRowConverter(const THeader& header, TCodePath path, std::uint64_t pixels)
{
    const int width = header.Width;
    const int bits = header.BitCount;
    const bool standardMasks = header.Masks[0] == 0xFF0000 && header.Masks[1] == 0xFF00 && header.Masks[2] == 0xFF;
    if (bits <= 8) {
        const TColor32* const palette = header.Palette;
#ifdef __SSE2__
        if (bits == 8 && path != TCodePath::Portable)
            return [width, palette](const std::uint8_t* in, TColor32* out) { Row8Sse2(in, out, width, palette); };
#endif
        // The table costs a few thousand stores: worth it past that many
        // pixels. The portable path keeps the pixel by pixel loop, so that
        // the two can be compared.
        if (bits < 8 && path != TCodePath::Portable && pixels >= kPackedTablePixels)
            return [width, table = TPackedRowTable(bits, palette)](const std::uint8_t* in, TColor32* out) {
                table.Convert(in, out, width);
            };
        return [width, bits, palette](const std::uint8_t* in, TColor32* out) {
            RowIndexed(in, out, width, bits, palette);
        };
    }
    if (bits == 24 || (bits == 32 && standardMasks && header.Masks[3] == 0)) {
        const TRowLoop loop = OpaqueRowLoop(bits, path);
        return [width, loop](const std::uint8_t* in, TColor32* out) { loop(in, out, width); };
    }
    if (bits == 32 && standardMasks && header.Masks[3] == 0xFF000000u)
        return [width](const std::uint8_t* in, TColor32* out) { Row32WithAlphaPortable(in, out, width); };
    return [width, bitfields = TBitfieldRow(header.Masks, bits, pixels)](const std::uint8_t* in, TColor32* out) {
        bitfields.Convert(in, out, width);
    };
}
