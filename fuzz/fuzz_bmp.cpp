// Any bytes as a bitmap file. The reader must refuse them with one of its two
// messages or give a picture; never crash, read past the data or leave a
// pixel unset. Oracles: every code path, each with its own number of bands,
// gives the pixels of the portable code on one thread, and stretched while
// it is read the view of the picture stretched afterwards. Each read fills
// its bitmap with a pattern of its own as soon as the size is known, so a
// pixel left unset shows as a difference.
//
// Each input is decoded once per path: the portable one on one thread (the
// reference, not stretched), SSE2 and AVX2 (where the processor has it) on a
// few bands chosen from the input, down to bands of one row, each stretched
// while it is read. The views are compared with one stretch of the reference
// afterwards, on one thread; that the stretch's paths agree among themselves
// is the resampler's fuzz target's business, and the portable stretch is
// by far the slowest part of a run.
#include "BmpDecoder.h"
#include "CodePath.h"
#include "LinearResampler.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pictures above this size are left after their header has been read, to
// keep the runs fast: their rows take the same code as smaller ones, and the
// unit tests read the large ones.
constexpr std::size_t kMostPixels = 256 * 256;

struct TTooLarge {};

class TWatchedStretch : public TBitmapRowObserver {
public:
    TWatchedStretch(TBitmap32& picture, TBitmap32& view, bool smallView, TCodePath path, TColor32 pattern,
                    bool stretch, TKeptStretchJob& job)
        : picture_(picture), view_(stretch ? view : empty_), smallView_(smallView), pattern_(pattern),
          stretch_(view_, path, &job)
    {
    }
    void Start(const TBitmap32& bitmap, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        if (bitmap.PixelCount() > kMostPixels)
            throw TTooLarge();
        // One byte repeated: memset, which the fuzzer does not trace.
        std::memset(picture_.Pixels(), static_cast<int>(pattern_ & 0xFF), picture_.PixelCount() * sizeof(TColor32));
        // Mostly an eighth of the picture each way, which keeps the stretch
        // on its vector loops; now and then a small view, which takes
        // enlargements and the large reductions' loop too.
        if (&view_ != &empty_) {
            if (smallView_)
                view_.SetSize(23, 17);
            else
                view_.SetSize((bitmap.Width() + 7) / 8, (bitmap.Height() + 7) / 8);
            std::memset(view_.Pixels(), static_cast<int>(pattern_ & 0xFF), view_.PixelCount() * sizeof(TColor32));
        }
        stretch_.Start(bitmap, bottomUp, bands);
    }
    void RowDone(int band, int y) override { stretch_.RowDone(band, y); }
    void Finish() override { stretch_.Finish(); }

private:
    TBitmap32& picture_;
    TBitmap32& view_;
    bool smallView_;
    TColor32 pattern_;
    TBitmap32 empty_;  // the view of a read that is not stretched
    TStretchWhileFilling stretch_;
};

struct TRead {
    TBitmap32 Picture;
    TBitmap32 View;
    std::string Error;
    TKeptStretchJob Job;  // kept while the mutations keep the picture's size
};

// Returns false when the picture is too large to go on with.
bool Read(const std::uint8_t* data, std::size_t size, TPixelOptions options, TColor32 pattern, bool stretch,
          bool smallView, TRead& read)
{
    read.View.SetSize(smallView ? 23 : 1, smallView ? 17 : 1);
    TWatchedStretch watch(read.Picture, read.View, smallView, options.Path, pattern, stretch, read.Job);
    read.Error.clear();
    try {
        TMemorySource source(data, size);
        DecodeBmp(source, read.Picture, options, &watch);
    } catch (const Exception& error) {
        read.Error = error.Message();
    } catch (const TTooLarge&) {
        return false;
    }
    return true;
}

bool Same(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Pixels(), b.Pixels(), a.PixelCount() * sizeof(TColor32)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<TCodePath> paths = AvailablePaths();
    static TRead reference, others[4];
    const int choice = size ? data[size - 1] : 0;
    const bool smallView = size > 1 && (data[size - 2] & 3) == 3;
    if (!Read(data, size, {TCodePath::Portable, 1}, 0x11111111, false, smallView, reference))
        return 0;
    if (!reference.Error.empty()) {
        if (reference.Error != kInvalidBitmapMessage && reference.Error != "Out of memory")
            __builtin_trap();
    } else {
        if (reference.Picture.Empty())
            __builtin_trap();
        const TBitmap32& picture = reference.Picture;
        if (!smallView)
            reference.View.SetSize((picture.Width() + 7) / 8, (picture.Height() + 7) / 8);
        TKeptStretchJob& job = reference.Job;
        if (picture.Width() == reference.View.Width() && picture.Height() == reference.View.Height()) {
            std::memcpy(reference.View.Pixels(), picture.Pixels(), picture.PixelCount() * sizeof(TColor32));
        } else {
            if (!job || !job->Fits(picture.Width(), picture.Height(), reference.View.Width(), reference.View.Height(), paths.back()))
                job = std::make_unique<TStretchJob>(picture.Width(), picture.Height(), reference.View.Width(),
                                                    reference.View.Height(), paths.back());
            job->MakeRows(picture, reference.View, 0, reference.View.Height());
        }
    }
    // The bands from the input's last byte: 1 to 8, and now and then one
    // per row.
    const int height = reference.Picture.Height();
    for (std::size_t p = 1; p < paths.size(); ++p) {
        const int bands = (choice >> (4 * (p - 1))) % 9 == 8 && height > 0 ? height : 1 + (choice >> (4 * (p - 1))) % 8;
        TRead& other = others[p];
        Read(data, size, {paths[p], bands}, 0x11111111u * static_cast<TColor32>(p + 2), true, smallView, other);
        if (other.Error != reference.Error)
            __builtin_trap();
        if (reference.Error.empty() && (!Same(other.Picture, reference.Picture) || !Same(other.View, reference.View)))
            __builtin_trap();
    }
    return 0;
}
