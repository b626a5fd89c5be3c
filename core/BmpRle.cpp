#include "BmpRle.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// RLE8 and RLE4. The cursor only moves forward (left to right, bottom row
// first), so every pixel that the codes pass over without setting is filled
// with opaque black exactly once, and each row is finished when the cursor
// leaves it. Writes past a row's end are dropped.
//
// A band of the picture starts at the start of a line (stored row y from the
// bottom, just after an end-of-line code) and ends before stored row end,
// where the next band's line starts; it never touches a row past its end,
// and leaves the rest of the picture to the bands after it. The last band
// finishes the picture.
class TRleDecoder {
public:
    TRleDecoder(const THeader& header, TBandRows rows, TCodePath path, int y, int end)
        : width_(header.Width), height_(header.Height), end_(end), rle4_(header.Compression == kBiRle4),
          blocks_(path != TCodePath::Portable), palette_(header.Palette), rows_(rows), y_(y)
    {
        row_ = rows_.Row(height_ - 1 - y_);
    }

    // Whether every row of the band was decoded.
    bool Complete() const { return y_ >= end_; }

    void Run(TReader& reader)
    {
        // The longest code: 0, 255, 128 bytes of RLE4 or 255 bytes of RLE8 and a pad byte.
        constexpr std::size_t kLongestCode = 258;
        constexpr std::size_t kWindow = 64 * 1024;
        while (y_ < end_) {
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
                if (y_ >= end_)
                    break;
                row = row_;
                x = x_;
            }
            x_ = x;
            reader.Consume(static_cast<std::size_t>(p - reader.Data()));
            if (last)
                break;
        }
        if (end_ == height_)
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
            Repeat(count, code);  // RLE4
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

    // A run of RLE4: two colours taking turns (RLE8 runs never get here).
    void Repeat(unsigned count, unsigned code)
    {
        const int n = std::min(static_cast<int>(count), width_ - x_);
        if (n <= 0)
            return;
        TColor32* out = row_ + x_;
        x_ += n;
        const TColor32 colors[2] = {palette_[code >> 4], palette_[code & 15]};
        for (int i = 0; i < n; ++i)
            out[i] = colors[i & 1];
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
        while (y_ < y && y_ < end_) {
            std::fill(row_ + x_, row_ + width_, kOpaqueBlack32);
            rows_.Done(height_ - 1 - y_);
            ++y_;
            x_ = 0;
            if (y_ < end_)
                row_ = rows_.Row(height_ - 1 - y_);
        }
        if (y_ < end_) {
            const int to = std::min(x, width_);
            if (to > x_) {
                std::fill(row_ + x_, row_ + to, kOpaqueBlack32);
                x_ = to;
            }
        }
    }

    void Finish()
    {
        MoveTo(0, height_);
    }

    const int width_;
    const int height_;
    const int end_;  // the stored row where the band ends
    const bool rle4_;
    const bool blocks_;  // the fast path: whole blocks where the row has room
    const TColor32* const palette_;
    const TBandRows rows_;
    TColor32* row_;  // the cursor's row
    int x_ = 0;
    int y_;  // counted from the bottom, as the file stores the rows
};

}  // namespace

bool DecodeRleBand(TReader& reader, const THeader& header, TBandRows rows, TCodePath path, int y, int end)
{
    TRleDecoder decoder(header, rows, path, y, end);
    decoder.Run(reader);
    return decoder.Complete();
}

// Runs (a first byte that is not zero) only move the cursor along its row,
// which the plan need not follow: it looks only at the escapes, which end a
// line, jump or end the picture. Every code is a whole number of 16-bit
// words (literals are padded to one), so the codes stay on even offsets.
std::vector<TRleStart> PlanRleBands(TReader& reader, const THeader& header, int wanted)
{
    std::vector<TRleStart> starts{{reader.Position(), 0}};
    const int height = header.Height;
    const bool rle4 = header.Compression == kBiRle4;
    auto split = [&](std::size_t band) {
        return static_cast<int>(static_cast<std::int64_t>(height) * static_cast<std::int64_t>(band) / wanted);
    };
    constexpr std::size_t kLongestCode = 258;
    constexpr std::size_t kWindow = 64 * 1024;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
#endif
    int y = 0;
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
#ifdef __SSE2__
            // Eight codes at a time while they are all runs.
            while (stop - p >= 16) {
                const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const unsigned escapes =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(codes, zero))) & 0x5555u;
                if (escapes) {
                    p += __builtin_ctz(escapes);
                    break;
                }
                p += 16;
            }
            if (p >= stop)
                break;
#endif
            const unsigned count = p[0], code = p[1];
            p += 2;
            if (count)
                continue;
            if (code == 0) {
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
                y = std::min(y + p[1], height);
                p += 2;
            } else {
                const std::size_t bytes = rle4 ? (code + 1) / 2 : code;
                if (static_cast<std::size_t>(end - p) < bytes) {
                    p = end;
                    break;
                }
                p += std::min<std::size_t>((bytes + 1) & ~std::size_t(1), static_cast<std::size_t>(end - p));
            }
        }
        reader.Consume(static_cast<std::size_t>(p - begin));
        if (last)
            break;
    }
    return starts;
}
