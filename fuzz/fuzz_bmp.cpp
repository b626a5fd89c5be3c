// Any bytes as a bitmap file. The reader must refuse them with one of its two
// messages or give a picture; never crash, read past the data or leave a
// pixel unset. Oracles: every code path, each with its own number of bands,
// gives the pixels of the portable code on one thread; stretched while it is
// read, the view of the picture stretched afterwards; and read straight into
// the view's size, as the image view reads, the same view, the same picture
// size and the same error. Each read fills its bitmaps with a pattern of its
// own as soon as the size is known, so a pixel left unset shows as a
// difference.
//
// Each input is decoded whole once per path: the portable one on one thread
// (the reference, not stretched), SSE2 and AVX2 (where the processor has it)
// on a few bands chosen from the input, down to bands of one row, each
// stretched while it is read. Then it is read straight into the view on
// every path, the portable one included, again with bands chosen from the
// input, and once more into an empty view, which only reads and checks. The
// views are compared with one stretch of the reference afterwards, on one
// thread; that the stretch's paths agree among themselves is the resampler's
// fuzz target's business. The view is mostly an eighth of the picture each
// way, which keeps the stretch on its vector loops and sums rows as they
// come; now and then a small one, which takes enlargements and the large
// reductions' loop too, or the picture's own size, whose rows are copied.
#include "BmpDecoder.h"
#include "CodePath.h"
#include "LinearResampler.h"
#include "StreamedStretch.h"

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

// The three kinds of view.
enum class TViewKind { Eighth, Small, Own };

TViewKind ViewKindOf(const std::uint8_t* data, std::size_t size)
{
    const int bits = size > 1 ? data[size - 2] & 3 : 0;
    return bits == 3 ? TViewKind::Small : bits == 2 ? TViewKind::Own : TViewKind::Eighth;
}

void SizeView(TBitmap32& view, TViewKind kind, int width, int height)
{
    if (kind == TViewKind::Small)
        view.SetSize(23, 17);
    else if (kind == TViewKind::Own)
        view.SetSize(width, height);
    else
        view.SetSize((width + 7) / 8, (height + 7) / 8);
}

class TWatchedStretch : public TBitmapRowObserver {
public:
    TWatchedStretch(TBitmap32& picture, TBitmap32& view, TViewKind kind, TCodePath path, TColor32 pattern, bool stretch,
                    TKeptStretchJob& job)
        : picture_(picture), view_(stretch ? view : empty_), kind_(kind), pattern_(pattern), stretch_(view_, path, &job)
    {
    }
    void Start(const TBitmap32& bitmap, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        if (bitmap.PixelCount() > kMostPixels)
            throw TTooLarge();
        // One byte repeated: memset, which the fuzzer does not trace.
        std::memset(picture_.Pixels(), static_cast<int>(pattern_ & 0xFF), picture_.PixelCount() * sizeof(TColor32));
        if (&view_ != &empty_) {
            SizeView(view_, kind_, bitmap.Width(), bitmap.Height());
            std::memset(view_.Pixels(), static_cast<int>(pattern_ & 0xFF), view_.PixelCount() * sizeof(TColor32));
        }
        stretch_.Start(bitmap, bottomUp, bands);
    }
    void RowDone(int band, int y) override { stretch_.RowDone(band, y); }
    void Finish() override { stretch_.Finish(); }

private:
    TBitmap32& picture_;
    TBitmap32& view_;
    TViewKind kind_;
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
          TViewKind kind, TRead& read)
{
    read.View.SetSize(kind == TViewKind::Small ? 23 : 1, kind == TViewKind::Small ? 17 : 1);
    TWatchedStretch watch(read.Picture, read.View, kind, options.Path, pattern, stretch, read.Job);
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

// Read straight into a view of the reference's size, or of 23 x 17 where
// the reference failed; an empty view when asked.
struct TStreamed {
    TBitmap32 View;
    TPictureSize Size;
    std::string Error;
    TKeptStretchJob Job;
};

void ReadStreamed(const std::uint8_t* data, std::size_t size, TPixelOptions options, TColor32 pattern, TViewKind kind,
                  const TRead& reference, bool empty, TStreamed& read)
{
    if (empty)
        read.View.Clear();
    else if (reference.Error.empty())
        SizeView(read.View, kind, reference.Picture.Width(), reference.Picture.Height());
    else
        read.View.SetSize(23, 17);
    if (!read.View.Empty())
        std::memset(read.View.Pixels(), static_cast<int>(pattern & 0xFF), read.View.PixelCount() * sizeof(TColor32));
    read.Error.clear();
    read.Size = {};
    try {
        TMemorySource source(data, size);
        read.Size = StretchBmp(source, read.View, options, &read.Job);
    } catch (const Exception& error) {
        read.Error = error.Message();
    }
}

bool Same(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Pixels(), b.Pixels(), a.PixelCount() * sizeof(TColor32)) == 0;
}

// The bands of a read from the input's last byte: 1 to 8, and now and then
// one per row.
int BandsOf(int choice, int height)
{
    const int pick = choice % 9;
    return pick == 8 && height > 0 ? height : 1 + pick;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<TCodePath> paths = AvailablePaths();
    static TRead reference, others[4];
    static TStreamed streamed[4], unseen;
    const int choice = size ? data[size - 1] : 0;
    const TViewKind kind = ViewKindOf(data, size);
    if (!Read(data, size, {TCodePath::Portable, 1}, 0x11111111, false, kind, reference))
        return 0;
    if (!reference.Error.empty()) {
        if (reference.Error != kInvalidBitmapMessage && reference.Error != "Out of memory")
            __builtin_trap();
    } else {
        if (reference.Picture.Empty())
            __builtin_trap();
        const TBitmap32& picture = reference.Picture;
        SizeView(reference.View, kind, picture.Width(), picture.Height());
        TKeptStretchJob& job = reference.Job;
        if (picture.Width() == reference.View.Width() && picture.Height() == reference.View.Height()) {
            std::memcpy(reference.View.Pixels(), picture.Pixels(), picture.PixelCount() * sizeof(TColor32));
        } else {
            if (!job || !job->Fits(picture.Width(), picture.Height(), reference.View.Width(), reference.View.Height(),
                                   paths.back()))
                job = std::make_unique<TStretchJob>(picture.Width(), picture.Height(), reference.View.Width(),
                                                    reference.View.Height(), paths.back());
            job->MakeRows(picture, reference.View, 0, reference.View.Height());
        }
    }
    const int height = reference.Picture.Height();
    const bool good = reference.Error.empty();
    for (std::size_t p = 1; p < paths.size(); ++p) {
        TRead& other = others[p];
        Read(data, size, {paths[p], BandsOf(choice >> (4 * (p - 1)), height)},
             0x11111111u * static_cast<TColor32>(p + 2), true, kind, other);
        if (other.Error != reference.Error)
            __builtin_trap();
        if (good && (!Same(other.Picture, reference.Picture) || !Same(other.View, reference.View)))
            __builtin_trap();
    }
    auto sameSize = [&](const TStreamed& read) {
        return read.Size.Width == reference.Picture.Width() && read.Size.Height == reference.Picture.Height();
    };
    for (std::size_t p = 0; p < paths.size(); ++p) {
        TStreamed& read = streamed[p];
        ReadStreamed(data, size, {paths[p], BandsOf((choice >> p) ^ (choice >> 5), height)},
                     0x01010101u * static_cast<TColor32>(p + 7), kind, reference, false, read);
        if (read.Error != reference.Error)
            __builtin_trap();
        if (good && (!sameSize(read) || !Same(read.View, reference.View)))
            __builtin_trap();
    }
    ReadStreamed(data, size, {paths.back(), BandsOf(choice / 3, height)}, 0, kind, reference, true, unseen);
    if (unseen.Error != reference.Error || (good && !sameSize(unseen)))
        __builtin_trap();
    return 0;
}
