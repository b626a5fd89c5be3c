#pragma once
// A 32-bit bitmap: width x height pixels, rows from the top down, each pixel
// one 32-bit value 0xAARRGGBB (not premultiplied). On a little-endian machine
// the bytes of a pixel lie in memory as B, G, R, A: the layout of a 32-bit
// top-down DIB, so a bitmap goes to the screen with no conversion.

#include "Exception.h"
#include "PageBlocks.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

using TColor32 = std::uint32_t;

constexpr TColor32 kOpaqueBlack32 = 0xFF000000u;

// Which implementation a pixel loop runs. Fastest: the best that the build
// and the processor have (AVX2 where both have it, else SSE2 where the build
// targets it, else the portable code). The others ask for one path; a path
// that this build or processor lacks falls back to the best one below it.
// Every path gives the same pixels; tests run each.
enum class TCodePath { Fastest, Portable, Sse2, Avx2 };

// How a picture is decoded and stretched: the code path, and the number of
// bands of rows it is split into, each run by one thread of a kept pool
// (0: as many as suit the picture and the machine's cores). The pixels are
// the same for every choice; tests force each one.
struct TPixelOptions {
    TPixelOptions(TCodePath path = TCodePath::Fastest, int threads = 0) : Path(path), Threads(threads) {}
    TCodePath Path;
    int Threads;
};

class TBitmap32 {
public:
    TBitmap32() = default;
    // A bitmap of the given size whose pixels are not yet set; throws
    // "Out of memory" when the pixels cannot be had. Sizes <= 0 give an empty
    // bitmap.
    TBitmap32(int width, int height) { SetSize(width, height); }

    ~TBitmap32() { Clear(); }
    TBitmap32(TBitmap32&& other) noexcept { Swap(other); }
    TBitmap32& operator=(TBitmap32&& other) noexcept
    {
        TBitmap32 taken(std::move(other));
        Swap(taken);
        return *this;
    }
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::size_t PixelCount() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }

    TColor32* Row(int y) { return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    const TColor32* Row(int y) const
    {
        return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    TColor32* Pixels() { return pixels_; }
    const TColor32* Pixels() const { return pixels_; }
    TColor32 Pixel(int x, int y) const { return Row(y)[x]; }

    // Gives the bitmap a new size; the pixels are not set. The memory it has
    // is kept when it is enough and not four times too much (a fresh block
    // costs the system a pass to clear it); otherwise the old block goes
    // first, so that the bitmap never holds two. Throws "Out of memory",
    // leaving the bitmap empty. Large pixel blocks are whole pages
    // (PageBlocks.h), given back to the system when done with.
    void SetSize(int width, int height)
    {
        width_ = 0;
        height_ = 0;
        if (width <= 0 || height <= 0)
            return;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (count / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) ||
            count > SIZE_MAX / sizeof(TColor32))
            throw Exception("Out of memory");
        if (count > capacity_ || count < capacity_ / 4) {
            Clear();
            try {
                pixels_ = static_cast<TColor32*>(TakeBlock(count * sizeof(TColor32)));
            } catch (const std::bad_alloc&) {
                throw Exception("Out of memory");
            }
            capacity_ = count;
        }
        width_ = width;
        height_ = height;
    }

    // Empty, with its memory given back.
    void Clear()
    {
        GiveBackBlock(pixels_, capacity_ * sizeof(TColor32));
        pixels_ = nullptr;
        capacity_ = 0;
        width_ = 0;
        height_ = 0;
    }

    void Fill(TColor32 color)
    {
        TColor32* p = pixels_;
        for (std::size_t i = 0, n = PixelCount(); i < n; ++i)
            p[i] = color;
    }

    void Swap(TBitmap32& other) noexcept
    {
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(pixels_, other.pixels_);
        std::swap(capacity_, other.capacity_);
    }

private:
    int width_ = 0;
    int height_ = 0;
    TColor32* pixels_ = nullptr;
    std::size_t capacity_ = 0;  // pixels the block holds
};

// Bitmap rows [First, Last): one band of a picture that is filled band by
// band, each band by one thread. A band of the bitmap reader may hold only
// columns [Left, Right) of its rows (see TBmpRowSink::PieceColumns); Right
// is then set, and a band of whole rows has Right 0.
struct TRowBand {
    int First;
    int Last;
    int Left = 0;
    int Right = 0;
};

// Told of each row of a bitmap as soon as it is filled (by the bitmap
// reader), so that work on the picture can start while its rows are still in
// the cache. The picture is filled in one or more bands of rows at once; the
// rows of a band arrive one at a time, each once, in the band's order (the
// file's: top-down or bottom-up), from the one thread that fills the band.
// Start and Finish are called on the reader's caller's thread.
class TBitmapRowObserver {
public:
    virtual ~TBitmapRowObserver() = default;
    // The bitmap has its final size; no row is filled yet. The bands cover
    // every row, in the file's order, without overlap.
    virtual void Start(const TBitmap32& bitmap, bool bottomUp, const std::vector<TRowBand>& bands) = 0;
    virtual void RowDone(int band, int y) = 0;
    // Every band is filled.
    virtual void Finish() {}
};
