#pragma once
// What the parts of the bitmap reader share: the header as the decoder needs
// it, the buffered reader of the source and the file's little-endian fields.
// The parts: BmpDecoder.cpp (headers, bands, the entry points), BmpRows.cpp
// (the row converters of uncompressed pictures), BmpRle.cpp (RLE8 and RLE4).
// Callers use BmpDecoder.h.

#include "Bitmap32.h"
#include "BmpRowSink.h"
#include "ByteSource.h"
#include "PageBlocks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Throws Exception(kInvalidBitmapMessage) (BmpDecoder.h).
[[noreturn]] void ThrowInvalidBitmap();

inline std::uint32_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

inline std::uint32_t U32(const std::uint8_t* p)
{
    return U16(p) | U16(p + 2) << 16;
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

    TReader(TByteSource& source, std::uint64_t begin, std::uint64_t end);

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

    bool Skip(std::uint64_t n);

    // Makes up to want bytes available (fewer only where the source ends) and
    // returns how many there are from Data().
    std::size_t Available(std::size_t want);
    const std::uint8_t* Data() const { return buffer_.data() + begin_; }
    void Consume(std::size_t n) { begin_ += n; }
    // Whether the source ended before this part of it did.
    bool EndedEarly() const { return eof_ && base_ + end_ < size_; }

private:
    void Reserve(std::size_t capacity);

    // Reads until n bytes are buffered; false when the source ends first.
    bool Fill(std::size_t n);

    TByteSource& source_;
    std::uint64_t size_;  // where this part of the source ends
    std::vector<std::uint8_t, TBlockAllocator<std::uint8_t>> buffer_;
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

// The rows of one band, as its decoder sees them: where each goes, and the
// word that it is done.
struct TBandRows {
    TBmpRowSink* Sink;
    int Band;
    TColor32* Row(int y) const { return Sink->Row(Band, y); }
    void Done(int y) const { Sink->RowDone(Band, y); }
};
