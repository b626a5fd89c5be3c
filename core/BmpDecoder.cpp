#include "BmpDecoder.h"
#include "BmpFile.h"
#include "CodePath.h"
#include "PixelRowsAvx2.h"
#include "WorkerPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::size_t TMemorySource::ReadAt(std::uint64_t offset, void* into, std::size_t count)
{
    if (offset >= size_)
        return 0;
    const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
    if (n)
        std::memcpy(into, data_ + offset, n);
    return n;
}

std::string CannotOpenFileMessage(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

namespace {

[[noreturn]] void Invalid()
{
    throw Exception(kInvalidBitmapMessage);
}

std::uint32_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t U32(const std::uint8_t* p)
{
    return U16(p) | U16(p + 2) << 16;
}

std::int64_t S32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(U32(p));
}

// ---------------------------------------------------------------------------
// The buffered reader of one part of the source, [begin, end): one reused
// buffer between the source and the decoder. Pointers it hands out stay
// valid until the next call. The buffer has spare bytes past its end, so
// that vector loads may read a little past a row.

class TReader {
public:
    static constexpr std::size_t kChunk = 64 * 1024;
    static constexpr std::size_t kSlack = 64;

    TReader(TByteSource& source, std::uint64_t begin, std::uint64_t end)
        : source_(source), size_(end), base_(begin)
    {
        // No more than this part of the source needs: a small picture's
        // bands get small buffers (a row longer than that still grows it).
        Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end > begin ? end - begin : 0)));
    }

    std::uint64_t Position() const { return base_ + begin_; }
    std::uint64_t Size() const { return size_; }

    // n bytes in a row, or nullptr when the source ends first.
    const std::uint8_t* Take(std::size_t n)
    {
        if (end_ - begin_ < n && !Fill(n))
            return nullptr;
        const std::uint8_t* p = buffer_.data() + begin_;
        begin_ += n;
        return p;
    }

    bool Skip(std::uint64_t n)
    {
        while (n) {
            if (begin_ == end_ && !Fill(1))
                return false;
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
            begin_ += step;
            n -= step;
        }
        return true;
    }

    // Makes up to want bytes available (fewer only where the source ends) and
    // returns how many there are from Data().
    std::size_t Available(std::size_t want)
    {
        want = std::min(want, capacity_);
        if (end_ - begin_ < want)
            Fill(want);
        return end_ - begin_;
    }
    const std::uint8_t* Data() const { return buffer_.data() + begin_; }
    void Consume(std::size_t n) { begin_ += n; }
    // Whether the source ended before this part of it did.
    bool EndedEarly() const { return eof_ && base_ + end_ < size_; }

private:
    void Reserve(std::size_t capacity)
    {
        buffer_.resize(capacity + kSlack);
        capacity_ = capacity;
    }

    // Reads until n bytes are buffered; false when the source ends first.
    bool Fill(std::size_t n)
    {
        if (eof_)
            return false;
        if (begin_) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            base_ += begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        if (n > capacity_) {
            // One row longer than the buffer: grow, but never past what the
            // source holds.
            if (base_ + n > size_)
                return false;
            Reserve(n);
        }
        while (end_ < n) {
            const std::uint64_t at = base_ + end_;
            const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - end_, size_ > at ? size_ - at : 0));
            const std::size_t got = room ? source_.ReadAt(at, buffer_.data() + end_, room) : 0;
            if (got == 0) {
                eof_ = true;
                return false;
            }
            end_ += got;
        }
        return true;
    }

    TByteSource& source_;
    std::uint64_t size_;  // where this part of the source ends
    std::vector<std::uint8_t> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t base_;  // source position of buffer_[0]
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

// ---------------------------------------------------------------------------
// The header, as far as the decoder needs it.

enum : std::uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiAlphaBitfields = 6,
};

struct THeader {
    int Width = 0;
    int Height = 0;
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = kBiRgb;
    std::uint32_t Masks[4] = {};  // red, green, blue, alpha
    TColor32 Palette[256];
    std::uint64_t PixelOffset = 0;
};

bool IsContiguous(std::uint32_t mask)
{
    if (!mask)
        return true;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

THeader ReadHeader(TReader& reader)
{
    THeader header;
    const std::uint8_t* fileHeader = reader.Take(14);
    if (!fileHeader || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        Invalid();
    header.PixelOffset = U32(fileHeader + 10);

    const std::uint8_t* sizeField = reader.Take(4);
    if (!sizeField)
        Invalid();
    const std::uint32_t headerSize = U32(sizeField);
    switch (headerSize) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
        break;
    default:
        Invalid();
    }
    std::uint8_t info[124] = {};
    const std::uint8_t* rest = reader.Take(headerSize - 4);
    if (!rest)
        Invalid();
    std::memcpy(info + 4, rest, headerSize - 4);

    const bool core = headerSize == 12;
    const bool os2 = headerSize == 16 || headerSize == 64;
    std::int64_t width, height;
    std::uint32_t planes, colorsUsed = 0;
    int entrySize = 4;
    if (core) {
        width = U16(info + 4);
        height = U16(info + 6);
        planes = U16(info + 8);
        header.BitCount = static_cast<int>(U16(info + 10));
        entrySize = 3;
    } else {
        width = S32(info + 4);
        height = S32(info + 8);
        planes = U16(info + 12);
        header.BitCount = static_cast<int>(U16(info + 14));
        if (headerSize >= 40) {
            header.Compression = U32(info + 16);
            colorsUsed = U32(info + 32);
        }
    }
    // OS/2 gives compressions 3 and 4 other meanings (Huffman 1D, RLE24), and
    // Windows reads neither.
    if (os2 && header.Compression > kBiRle4)
        Invalid();

    if (planes != 1 || width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        Invalid();
    header.TopDown = height < 0;
    if (height < 0)
        height = -height;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxBitmapPixels)
        Invalid();
    header.Width = static_cast<int>(width);
    header.Height = static_cast<int>(height);

    const int bits = header.BitCount;
    switch (header.Compression) {
    case kBiRgb:
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            Invalid();
        break;
    case kBiRle8:
    case kBiRle4:
        // Compressed pictures are always stored bottom-up.
        if (bits != (header.Compression == kBiRle8 ? 8 : 4) || header.TopDown)
            Invalid();
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (bits != 16 && bits != 32)
            Invalid();
        break;
    default:
        Invalid();
    }

    // Bit-field masks: inside the larger headers, otherwise right after the header.
    if (header.Compression == kBiBitfields || header.Compression == kBiAlphaBitfields) {
        const int wanted = header.Compression == kBiBitfields ? 3 : 4;
        const int inHeader = headerSize >= 56 && !os2 ? 4 : headerSize == 52 ? 3 : 0;
        for (int i = 0; i < inHeader; ++i)
            header.Masks[i] = U32(info + 40 + 4 * i);
        if (wanted > inHeader) {
            const std::uint8_t* masks = reader.Take(static_cast<std::size_t>(4 * (wanted - inHeader)));
            if (!masks)
                Invalid();
            for (int i = inHeader; i < wanted; ++i)
                header.Masks[i] = U32(masks + 4 * (i - inHeader));
        }
        if (header.Compression == kBiBitfields && inHeader < 4)
            header.Masks[3] = 0;
        for (std::uint32_t mask : header.Masks)
            if (!IsContiguous(mask))
                Invalid();
    } else if (bits == 16) {
        header.Masks[0] = 0x7C00;
        header.Masks[1] = 0x03E0;
        header.Masks[2] = 0x001F;
    } else if (bits == 32) {
        header.Masks[0] = 0xFF0000;
        header.Masks[1] = 0x00FF00;
        header.Masks[2] = 0x0000FF;
    }

    // The palette lies between the header and the pixels. A palette shorter
    // than the bit count allows is read as far as the pixel offset leaves
    // room; a palette declared longer than 2^bits must fit before the pixels.
    std::fill(std::begin(header.Palette), std::end(header.Palette), kOpaqueBlack32);
    const std::uint64_t paletteStart = reader.Position();
    if (header.PixelOffset < paletteStart)
        Invalid();
    if (bits <= 8) {
        const std::uint64_t room = (header.PixelOffset - paletteStart) / static_cast<std::uint64_t>(entrySize);
        const std::uint64_t implied = std::uint64_t(1) << bits;
        std::uint64_t count;
        if (colorsUsed > implied) {
            if (colorsUsed > room)
                Invalid();
            count = implied;
        } else {
            count = std::min<std::uint64_t>(colorsUsed ? colorsUsed : implied, room);
        }
        const std::uint8_t* entries = reader.Take(static_cast<std::size_t>(count) * static_cast<std::size_t>(entrySize));
        if (!entries)
            Invalid();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = entries + i * static_cast<std::size_t>(entrySize);
            header.Palette[i] = kOpaqueBlack32 | static_cast<TColor32>(e[2]) << 16 |
                                static_cast<TColor32>(e[1]) << 8 | e[0];
        }
    }
    if (header.PixelOffset > reader.Size() || !reader.Skip(header.PixelOffset - reader.Position()))
        Invalid();
    return header;
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------

// Tells the observer, if there is one, of the rows of one band.
struct TRowNotice {
    TBitmapRowObserver* Observer;
    int Band;
    void operator()(int y) const
    {
        if (Observer)
            Observer->RowDone(Band, y);
    }
};

struct TRowLayout {
    std::uint64_t Bytes;   // the pixels of one stored row
    std::uint64_t Stride;  // the row with its padding to 4 bytes
};

TRowLayout RowLayout(const THeader& header)
{
    const std::uint64_t rowBits = static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.BitCount);
    return {(rowBits + 7) / 8, (rowBits + 31) / 32 * 4};
}

// Whether the uncompressed pixel data lies within the file. The last row may
// go without its padding: some writers leave it out.
bool PixelDataFits(const TReader& reader, const THeader& header)
{
    const TRowLayout layout = RowLayout(header);
    const std::uint64_t needed = layout.Stride * static_cast<std::uint64_t>(header.Height - 1) + layout.Bytes;
    return reader.Position() <= reader.Size() && needed <= reader.Size() - reader.Position();
}

// Stored rows [first, last) (in the file's order) of an uncompressed picture,
// read from reader, which starts at row first.
void DecodeUncompressed(TReader& reader, const THeader& header, TBitmap32& bitmap, TCodePath path, int first,
                        int last, TRowNotice notice)
{
    const int width = header.Width;
    const int height = header.Height;
    const int bits = header.BitCount;
    const TRowLayout layout = RowLayout(header);
    const std::uint64_t stride = layout.Stride;
    const std::uint64_t rowBytes = layout.Bytes;

    [[maybe_unused]] const bool sse2 = path != TCodePath::Portable;
    [[maybe_unused]] const bool avx2 = path == TCodePath::Avx2;
    const bool standardMasks = header.Masks[0] == 0xFF0000 && header.Masks[1] == 0xFF00 && header.Masks[2] == 0xFF;
    enum class TKind { Indexed, Rgb24, Opaque32, Alpha32, Bitfields } kind;
    if (bits <= 8)
        kind = TKind::Indexed;
    else if (bits == 24)
        kind = TKind::Rgb24;
    else if (bits == 32 && standardMasks && header.Masks[3] == 0)
        kind = TKind::Opaque32;
    else if (bits == 32 && standardMasks && header.Masks[3] == 0xFF000000u)
        kind = TKind::Alpha32;
    else
        kind = TKind::Bitfields;
    const std::unique_ptr<TBitfieldRow> bitfields =
        kind == TKind::Bitfields
            ? std::make_unique<TBitfieldRow>(header.Masks, bits,
                                             static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(last - first))
            : nullptr;

    for (int i = first; i < last; ++i) {
        const std::uint8_t* in = reader.Take(static_cast<std::size_t>(i + 1 < height ? stride : rowBytes));
        if (!in)
            Invalid();
        const int y = header.TopDown ? i : height - 1 - i;
        TColor32* out = bitmap.Row(y);
        switch (kind) {
        case TKind::Indexed:
            RowIndexed(in, out, width, bits, header.Palette);
            break;
        case TKind::Rgb24:
#ifdef VELMORA_AVX2
            if (avx2) {
                Row24Avx2(in, out, width);
                break;
            }
#endif
#ifdef __SSE2__
            if (sse2) {
                Row24Sse2(in, out, width);
                break;
            }
#endif
            Row24Portable(in, out, width);
            break;
        case TKind::Opaque32:
#ifdef VELMORA_AVX2
            if (avx2) {
                Row32OpaqueAvx2(in, out, width);
                break;
            }
#endif
#ifdef __SSE2__
            if (sse2) {
                Row32OpaqueSse2(in, out, width);
                break;
            }
#endif
            Row32OpaquePortable(in, out, width);
            break;
        case TKind::Alpha32:
            Row32WithAlphaPortable(in, out, width);
            break;
        case TKind::Bitfields:
            bitfields->Convert(in, out, width);
            break;
        }
        notice(y);
    }
}

// RLE8 and RLE4. The cursor only moves forward (left to right, bottom row
// first), so every pixel that the codes pass over without setting is filled
// with opaque black exactly once, and each row is finished when the cursor
// leaves it. Writes past a row's end are dropped.
//
// A band of the picture starts at the start of a line (stored row y from the
// bottom, just after an end-of-line code); every band but the last stops at
// the end of its part of the data, where the next band's line starts, and
// leaves the rest of the picture to the bands after it.
class TRleDecoder {
public:
    TRleDecoder(const THeader& header, TBitmap32& bitmap, TCodePath path, int y, bool last, TRowNotice notice)
        : width_(header.Width), height_(header.Height), rle4_(header.Compression == kBiRle4),
          blocks_(path != TCodePath::Portable), last_(last), palette_(header.Palette), bitmap_(bitmap),
          notice_(notice), y_(y)
    {
        row_ = bitmap_.Row(height_ - 1 - y_);
    }

    void Run(TReader& reader)
    {
        // The longest code: 0, 255, 128 bytes of RLE4 or 255 bytes of RLE8 and a pad byte.
        constexpr std::size_t kLongestCode = 258;
        constexpr std::size_t kWindow = 64 * 1024;
        while (y_ < height_) {
            const std::size_t available = reader.Available(kWindow);
            if (available < 2)
                break;
            const std::uint8_t* p = reader.Data();
            const std::uint8_t* const end = p + available;
            const bool last = available < kWindow;
            // Codes are decoded while a whole code surely fits, or to the very
            // end when this is the last of the data.
            const std::uint8_t* const stop = last ? end - 1 : end - kLongestCode;
            // The common code, a run of RLE8, runs on locals: stores to the
            // pixels could otherwise alias the members.
            TColor32* row = row_;
            int x = x_;
            const int width = width_;
            const TColor32* const palette = palette_;
            while (p < stop) {
                const unsigned count = p[0];
                const unsigned code = p[1];
                if (count && !rle4_) {
                    const int n = std::min(static_cast<int>(count), width - x);
                    if (blocks_ && width - x >= kRoomForBlocks)
                        FillRunInBlocks(row + x, n, palette[code]);
                    else if (n > 0)
                        FillRun(row + x, n, palette[code]);
                    x += std::max(n, 0);
                    p += 2;
                    continue;
                }
                x_ = x;
                HandleCode(p, end);
                if (y_ >= height_)
                    break;
                row = row_;
                x = x_;
            }
            x_ = x;
            reader.Consume(static_cast<std::size_t>(p - reader.Data()));
            if (last)
                break;
        }
        if (last_)
            Finish();
    }

private:
    // Far enough from the row's end, a run is stored in whole blocks of 8
    // pixels: a few pixels past its end are set too, which the codes after
    // it overwrite (the cursor moves on over them), and the loop has no
    // branch that depends on the length of short runs, which vary at random.
    static constexpr int kRoomForBlocks = 256 + 8;

    static void FillRunInBlocks(TColor32* out, int n, TColor32 color)
    {
#ifdef __SSE2__
        const __m128i four = _mm_set1_epi32(static_cast<int>(color));
        int i = 0;
        do {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), four);
            i += 8;
        } while (i < n);
#else
        FillRun(out, n, color);
#endif
    }

    static void FillRun(TColor32* out, int n, TColor32 color)
    {
        TColor32* const runEnd = out + n;
#ifdef __SSE2__
        const __m128i four = _mm_set1_epi32(static_cast<int>(color));
        for (; runEnd - out >= 4; out += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), four);
#endif
        for (; out < runEnd; ++out)
            *out = color;
    }

    // Every code but an RLE8 run; moves p past it (to end when it is cut short).
    void HandleCode(const std::uint8_t*& p, const std::uint8_t* end)
    {
        const unsigned count = p[0];
        const unsigned code = p[1];
        if (count) {
            Repeat(count, code);
            p += 2;
            return;
        }
        p += 2;
        if (code == 0) {
            MoveTo(0, y_ + 1);
        } else if (code == 1) {
            Finish();
        } else if (code == 2) {
            if (end - p < 2) {
                p = end;
                return;
            }
            MoveTo(x_ + p[0], y_ + p[1]);
            p += 2;
        } else {
            const std::size_t bytes = rle4_ ? (code + 1) / 2 : code;
            if (static_cast<std::size_t>(end - p) < bytes) {
                p = end;  // a literal run cut short by the end of the file
                return;
            }
            Literal(p, code);
            p += std::min<std::size_t>((bytes + 1) & ~std::size_t(1), static_cast<std::size_t>(end - p));
        }
    }

    void Repeat(unsigned count, unsigned code)
    {
        const int n = std::min(static_cast<int>(count), width_ - x_);
        if (n <= 0)
            return;
        TColor32* out = row_ + x_;
        x_ += n;
        if (rle4_) {
            const TColor32 colors[2] = {palette_[code >> 4], palette_[code & 15]};
            for (int i = 0; i < n; ++i)
                out[i] = colors[i & 1];
            return;
        }
        const TColor32 color = palette_[code];
        // Runs are mostly short: plain stores beat a general fill.
        TColor32* const runEnd = out + n;
        for (; runEnd - out >= 4; out += 4)
            out[0] = out[1] = out[2] = out[3] = color;
        for (; out < runEnd; ++out)
            *out = color;
    }

    void Literal(const std::uint8_t* in, unsigned count)
    {
        const int n = std::min(static_cast<int>(count), width_ - x_);
        if (n <= 0)
            return;
        TColor32* out = row_ + x_;
        const bool room = blocks_ && width_ - x_ >= kRoomForBlocks;
        x_ += n;
        if (rle4_) {
            for (int i = 0; i < n; ++i)
                out[i] = palette_[(i & 1) ? in[i / 2] & 15 : in[i / 2] >> 4];
        } else if (room) {
            // In blocks of 4, as runs are (the reader's buffer has spare bytes).
            int i = 0;
            do {
                out[i] = palette_[in[i]];
                out[i + 1] = palette_[in[i + 1]];
                out[i + 2] = palette_[in[i + 2]];
                out[i + 3] = palette_[in[i + 3]];
                i += 4;
            } while (i < n);
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = palette_[in[i]];
        }
    }

    // Moves the cursor forward to (x, y), filling what it passes over.
    void MoveTo(int x, int y)
    {
        while (y_ < y && y_ < height_) {
            std::fill(row_ + x_, row_ + width_, kOpaqueBlack32);
            notice_(height_ - 1 - y_);
            ++y_;
            x_ = 0;
            if (y_ < height_)
                row_ = bitmap_.Row(height_ - 1 - y_);
        }
        if (y_ < height_) {
            const int to = std::min(x, width_);
            if (to > x_) {
                std::fill(row_ + x_, row_ + to, kOpaqueBlack32);
                x_ = to;
            }
        }
    }

    void Finish() { MoveTo(0, height_); }

    const int width_;
    const int height_;
    const bool rle4_;
    const bool blocks_;  // the fast path: whole blocks where the row has room
    const bool last_;    // the last band, which finishes the picture
    const TColor32* const palette_;
    TBitmap32& bitmap_;
    const TRowNotice notice_;
    TColor32* row_;  // the cursor's row
    int x_ = 0;
    int y_;  // counted from the bottom, as the file stores the rows
};

// Where a band of an RLE picture starts: at a file offset just after an end
// of line, at stored row Row from the bottom.
struct TRleStart {
    std::uint64_t Offset;
    int Row;
};

// Reads the codes as the decoder does, following only the cursor, and
// returns up to wanted starts of bands of about equal rows: the first at the
// pixel data's start, the others just after the end-of-line codes nearest to
// the splits. reader stands at the pixel data.
std::vector<TRleStart> PlanRleBands(TReader& reader, const THeader& header, int wanted)
{
    std::vector<TRleStart> starts{{reader.Position(), 0}};
    const int width = header.Width, height = header.Height;
    const bool rle4 = header.Compression == kBiRle4;
    auto split = [&](std::size_t band) {
        return static_cast<int>(static_cast<std::int64_t>(height) * static_cast<std::int64_t>(band) / wanted);
    };
    constexpr std::size_t kLongestCode = 258;
    constexpr std::size_t kWindow = 64 * 1024;
    int x = 0, y = 0;
    while (wanted > 1 && y < height && starts.size() < static_cast<std::size_t>(wanted)) {
        const std::size_t available = reader.Available(kWindow);
        if (available < 2)
            break;
        const std::uint8_t* p = reader.Data();
        const std::uint8_t* const begin = p;
        const std::uint8_t* const end = p + available;
        const bool last = available < kWindow;
        const std::uint8_t* const stop = last ? end - 1 : end - kLongestCode;
        while (p < stop && y < height) {
            const unsigned count = p[0], code = p[1];
            p += 2;
            if (count) {
                x += std::min(static_cast<int>(count), width - x);
            } else if (code == 0) {
                x = 0;
                if (++y < height && y >= split(starts.size())) {
                    starts.push_back({reader.Position() + static_cast<std::uint64_t>(p - begin), y});
                    if (starts.size() == static_cast<std::size_t>(wanted))
                        break;
                }
            } else if (code == 1) {
                y = height;
            } else if (code == 2) {
                if (end - p < 2) {
                    p = end;
                    break;
                }
                x = std::min(x + p[0], width);
                y = std::min(y + p[1], height);
                p += 2;
            } else {
                const std::size_t bytes = rle4 ? (code + 1) / 2 : code;
                if (static_cast<std::size_t>(end - p) < bytes) {
                    p = end;
                    break;
                }
                x += std::min(static_cast<int>(code), width - x);
                p += std::min<std::size_t>((bytes + 1) & ~std::size_t(1), static_cast<std::size_t>(end - p));
            }
        }
        reader.Consume(static_cast<std::size_t>(p - begin));
        if (last)
            break;
    }
    return starts;
}

// How many bands a picture is split into: the number asked for, or else as
// many as the machine has threads while each band has enough pixels to be
// worth one; never more than the picture has rows.
constexpr std::uint64_t kPixelsPerBand = 256 * 1024;

int BandCount(const TPixelOptions& options, const THeader& header)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height);
    const std::int64_t wanted = options.Threads > 0
                                    ? options.Threads
                                    : std::min<std::uint64_t>(static_cast<std::uint64_t>(MachineThreads()),
                                                              pixels / kPixelsPerBand + 1);
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 1, header.Height));
}

void Decode(TByteSource& source, TBitmap32& bitmap, const TPixelOptions& options, TBitmapRowObserver* observer)
{
    TReader reader(source, 0, source.Size());
    const THeader header = ReadHeader(reader);
    const bool rle = header.Compression == kBiRle8 || header.Compression == kBiRle4;
    // Every check on the sizes comes before the bitmap is allocated.
    if (!rle && !PixelDataFits(reader, header))
        Invalid();
    if (rle) {
        // A run code sets at most 255 pixels with 2 bytes, and a row ends with
        // a 2-byte code: no encoder needs fewer than a byte per 128 pixels.
        // Anything claiming more is a decompression bomb, not a picture.
        const std::uint64_t data = reader.Size() - reader.Position();
        const std::uint64_t pixels = static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height);
        const std::uint64_t slack = std::uint64_t(1) << 20;
        const std::uint64_t needed = pixels > slack ? (pixels - slack + 127) / 128 : 0;
        if (needed > data)
            Invalid();
        // The size was taken at open and the file may have shrunk since: the
        // last byte the rule asks for must really be there, as in a file
        // that short.
        std::uint8_t last;
        if (needed && source.ReadAt(reader.Position() + needed - 1, &last, 1) != 1)
            Invalid();
    }
    bitmap.SetSize(header.Width, header.Height);
    const TCodePath path = ChosenPath(options.Path);
    const int height = header.Height;
    const int wanted = BandCount(options, header);
    // Bitmap rows of a band of stored rows [first, last) in the file's order.
    auto rowsOf = [&](int first, int last) {
        return header.TopDown ? TRowBand{first, last} : TRowBand{height - last, height - first};
    };
    std::vector<TRowBand> bands;
    if (rle) {
        const std::vector<TRleStart> starts = PlanRleBands(reader, header, wanted);
        for (std::size_t b = 0; b < starts.size(); ++b)
            bands.push_back(rowsOf(starts[b].Row, b + 1 < starts.size() ? starts[b + 1].Row : height));
        if (observer)
            observer->Start(bitmap, true, bands);
        RunInBands(static_cast<int>(starts.size()), [&](int band) {
            const auto b = static_cast<std::size_t>(band);
            const bool last = b + 1 == starts.size();
            TReader part(source, starts[b].Offset, last ? source.Size() : starts[b + 1].Offset);
            TRleDecoder(header, bitmap, path, starts[b].Row, last, {observer, band}).Run(part);
            // The plan has read this band's codes: a band whose part ends
            // early met a file that shrank meanwhile, and the rest of its
            // rows would keep whatever the bitmap held.
            if (!last && part.EndedEarly())
                Invalid();
        });
    } else {
        const TRowLayout layout = RowLayout(header);
        const std::uint64_t pixelStart = reader.Position();
        auto firstRow = [&](int band) {
            return static_cast<int>(static_cast<std::int64_t>(height) * band / wanted);
        };
        for (int b = 0; b < wanted; ++b)
            bands.push_back(rowsOf(firstRow(b), firstRow(b + 1)));
        if (observer)
            observer->Start(bitmap, !header.TopDown, bands);
        RunInBands(wanted, [&](int band) {
            const int first = firstRow(band), last = firstRow(band + 1);
            const std::uint64_t begin = pixelStart + layout.Stride * static_cast<std::uint64_t>(first);
            const std::uint64_t end = last == height ? source.Size() : pixelStart + layout.Stride * static_cast<std::uint64_t>(last);
            TReader part(source, begin, end);
            DecodeUncompressed(part, header, bitmap, path, first, last, {observer, band});
        });
    }
    if (observer)
        observer->Finish();
}

}  // namespace

void DecodeBmp(TByteSource& source, TBitmap32& bitmap, TPixelOptions options, TBitmapRowObserver* observer)
{
    try {
        Decode(source, bitmap, options, observer);
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
}

TBitmap32 DecodeBmp(TByteSource& source, TPixelOptions options)
{
    TBitmap32 bitmap;
    DecodeBmp(source, bitmap, options);
    return bitmap;
}

TBitmap32 DecodeBmp(const void* data, std::size_t size, TPixelOptions options)
{
    TMemorySource source(data, size);
    return DecodeBmp(source, options);
}

void LoadBmpFile(const std::string& path, TBitmap32& bitmap, TPixelOptions options, TBitmapRowObserver* observer)
{
    TBmpFile file(path);
    DecodeBmp(file, bitmap, options, observer);
}

TBitmap32 LoadBmpFile(const std::string& path, TPixelOptions options)
{
    TBitmap32 bitmap;
    LoadBmpFile(path, bitmap, options);
    return bitmap;
}
