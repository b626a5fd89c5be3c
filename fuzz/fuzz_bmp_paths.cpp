// Any bytes as a bitmap file, read every way the program can read it, and
// all of them must agree to the bit. The reference is the whole picture read
// on the portable path on one thread. Against it:
// - the whole picture read on every other path, on a number of bands chosen
//   from the input (down to bands of one row), stretched to a view while it
//   is read;
// - the file read straight into a view (StretchBmp) on every path, the
//   portable one included, again with bands from the input, and once into an
//   empty view, which only reads and checks;
// - the file loaded into an image view's picture (TViewPicture) at a view
//   larger than the picture one way and smaller the other.
// Every view is compared with the reference stretched afterwards by
// TLinearResampler; that the stretch's own paths agree is the resampler's
// fuzz target's business. Every read gives the reference's error, or its
// size; a load that fails leaves the view's picture as it was. Each read
// fills its bitmaps with a pattern of its own as soon as the size is known,
// so a pixel left unset shows as a difference.
//
// The views: mostly an eighth of the picture each way, which keeps the
// stretch on its vector loops and sums rows as they come; now and then a
// small fixed one, the picture's own size (rows copied), or one wider and
// lower than the picture, or narrower and taller.
#include "BmpDecoder.h"
#include "CodePath.h"
#include "LinearResampler.h"
#include "StreamedStretch.h"
#include "ViewPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pictures above this size are left after their header has been read, before
// anything of their size is made: their rows take the same code as smaller
// ones, a whole picture of the size a header may claim need not fit here, and
// the unit tests read the large ones.
constexpr std::uint64_t kMostPixels = 256 * 256;

// The largest side of a view made larger than the picture.
constexpr int kMostViewSide = 320;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct TProbed {};

// The picture's size from its header, with nothing decoded or made.
class TSizeProbe : public TBmpRowSink {
public:
    void Start(int width, int height, bool, const std::vector<TRowBand>&) override
    {
        Width = width;
        Height = height;
        throw TProbed();
    }
    TColor32* Row(int, int) override { __builtin_trap(); }
    void RowDone(int, int) override { __builtin_trap(); }

    int Width = 0;
    int Height = 0;
};

struct TViewSize {
    int Width;
    int Height;
};

enum class TViewKind { Eighth, Small, Own, WiderLower, NarrowerTaller };

TViewKind ViewKindOf(int choice)
{
    switch (choice % 8) {
    case 4: return TViewKind::Small;
    case 5: return TViewKind::Own;
    case 6: return TViewKind::WiderLower;
    case 7: return TViewKind::NarrowerTaller;
    default: return TViewKind::Eighth;
    }
}

TViewSize ViewSizeOf(TViewKind kind, int width, int height)
{
    auto larger = [](int side) { return std::min(2 * side + 1, kMostViewSide); };
    auto smaller = [](int side) { return (side + 2) / 3; };
    switch (kind) {
    case TViewKind::Small: return {23, 17};
    case TViewKind::Own: return {width, height};
    case TViewKind::WiderLower: return {larger(width), smaller(height)};
    case TViewKind::NarrowerTaller: return {smaller(width), larger(height)};
    case TViewKind::Eighth: break;
    }
    return {(width + 7) / 8, (height + 7) / 8};
}

void Fill(TBitmap32& bitmap, TColor32 pattern)
{
    // One byte repeated: memset, which the fuzzer does not trace.
    if (!bitmap.Empty())
        std::memset(bitmap.Pixels(), static_cast<int>(pattern & 0xFF), bitmap.PixelCount() * sizeof(TColor32));
}

// Fills the picture with a pattern once its size is known, then hands its
// rows on to a stretch, when there is one.
class TPatternFirst : public TBitmapRowObserver {
public:
    TPatternFirst(TBitmap32& picture, TColor32 pattern, TBitmapRowObserver* next)
        : picture_(picture), pattern_(pattern), next_(next)
    {
    }
    void Start(const TBitmap32& bitmap, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        Fill(picture_, pattern_);
        if (next_)
            next_->Start(bitmap, bottomUp, bands);
    }
    void RowDone(int band, int y) override
    {
        if (next_)
            next_->RowDone(band, y);
    }
    void Finish() override
    {
        if (next_)
            next_->Finish();
    }

private:
    TBitmap32& picture_;
    TColor32 pattern_;
    TBitmapRowObserver* next_;
};

bool Same(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           (a.Empty() || std::memcmp(a.Pixels(), b.Pixels(), a.PixelCount() * sizeof(TColor32)) == 0);
}

// The bands of a read: 1 to 8, and now and then one per row.
int BandsOf(int choice, int height)
{
    const int pick = choice % 9;
    return pick == 8 && height > 0 ? height : 1 + pick;
}

// A whole read, kept between inputs so that its memory and stretch job are
// used again while the mutations keep the picture's size.
struct TWholeRead {
    TBitmap32 Picture;
    TBitmap32 View;
    std::string Error;
    TKeptStretchJob Job;
};

// The whole picture; stretched into view while it is read unless view is
// empty.
void ReadWhole(const std::uint8_t* data, std::size_t size, TPixelOptions options, TColor32 pattern, TViewSize view,
               TWholeRead& read)
{
    read.View.SetSize(view.Width, view.Height);
    Fill(read.View, pattern);
    TStretchWhileFilling stretch(read.View, options.Path, &read.Job);
    TPatternFirst watch(read.Picture, pattern, read.View.Empty() ? nullptr : &stretch);
    read.Error.clear();
    try {
        TMemorySource source(data, size);
        DecodeBmp(source, read.Picture, options, &watch);
    } catch (const Exception& error) {
        read.Error = error.Message();
    }
}

struct TStreamedRead {
    TBitmap32 View;
    TPictureSize Size;
    std::string Error;
    TKeptStretchJob Job;
};

void ReadStreamed(const std::uint8_t* data, std::size_t size, TPixelOptions options, TColor32 pattern, TViewSize view,
                  TStreamedRead& read)
{
    read.View.SetSize(view.Width, view.Height);
    Fill(read.View, pattern);
    read.Error.clear();
    read.Size = {};
    try {
        TMemorySource source(data, size);
        read.Size = StretchBmp(source, read.View, options, &read.Job);
    } catch (const Exception& error) {
        read.Error = error.Message();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<TCodePath> paths = AvailablePaths();
    static TWholeRead reference, others[3];
    static TStreamedRead streamed[3], unseen;
    static TViewPicture viewPicture;
    static TBitmap32 shownBefore;
    const int choice = size ? data[size - 1] : 0;
    const int viewChoice = size > 1 ? data[size - 2] : 0;

    TSizeProbe probe;
    std::string probeError;
    try {
        TMemorySource source(data, size);
        DecodeBmpRows(source, probe, {TCodePath::Portable, 1});
        __builtin_trap();  // a picture that is never started
    } catch (const TProbed&) {
        if (static_cast<std::uint64_t>(probe.Width) * static_cast<std::uint64_t>(probe.Height) > kMostPixels)
            return 0;
    } catch (const Exception& error) {
        probeError = error.Message();
    }

    ReadWhole(data, size, {TCodePath::Portable, 1}, 0x11111111, {0, 0}, reference);
    const std::string& error = reference.Error;
    Check(error.empty() || error == kInvalidBitmapMessage || error == "Out of memory");
    Check(probeError.empty() || probeError == error);
    const bool good = error.empty();
    const TBitmap32& picture = reference.Picture;
    if (good)
        Check(picture.Width() == probe.Width && picture.Height() == probe.Height);
    const int height = good ? picture.Height() : 0;

    // The two views and the reference's stretch to each.
    const TViewSize view =
        good ? ViewSizeOf(ViewKindOf(viewChoice), picture.Width(), picture.Height()) : TViewSize{23, 17};
    const bool widerLower = viewChoice & 8;
    const TViewSize mixed = good ? ViewSizeOf(widerLower ? TViewKind::WiderLower : TViewKind::NarrowerTaller,
                                              picture.Width(), picture.Height())
                                 : TViewSize{41, 7};
    static TBitmap32 expected, expectedMixed;
    if (good) {
        expected.SetSize(view.Width, view.Height);
        TLinearResampler::Stretch(picture, expected, {paths.back(), 1});
        expectedMixed.SetSize(mixed.Width, mixed.Height);
        TLinearResampler::Stretch(picture, expectedMixed, {paths.back(), 1});
    }
    auto sameSize = [&](TPictureSize size) { return size.Width == picture.Width() && size.Height == picture.Height(); };

    for (std::size_t p = 1; p < paths.size(); ++p) {
        TWholeRead& other = others[p];
        ReadWhole(data, size, {paths[p], BandsOf(choice >> (4 * (p - 1)), height)},
                  0x11111111u * static_cast<TColor32>(p + 2), view, other);
        Check(other.Error == error);
        if (good)
            Check(Same(other.Picture, picture) && Same(other.View, expected));
    }

    for (std::size_t p = 0; p < paths.size(); ++p) {
        TStreamedRead& read = streamed[p];
        ReadStreamed(data, size, {paths[p], BandsOf((choice >> p) ^ (choice >> 5), height)},
                     0x01010101u * static_cast<TColor32>(p + 7), view, read);
        Check(read.Error == error);
        if (good)
            Check(sameSize(read.Size) && Same(read.View, expected));
    }
    ReadStreamed(data, size, {paths.back(), BandsOf(choice / 3, height)}, 0, {0, 0}, unseen);
    Check(unseen.Error == error && (!good || sameSize(unseen.Size)));

    // The image view's load; a failed one keeps the picture it had.
    shownBefore.SetSize(viewPicture.Shown().Width(), viewPicture.Shown().Height());
    if (!shownBefore.Empty())
        std::memcpy(shownBefore.Pixels(), viewPicture.Shown().Pixels(), shownBefore.PixelCount() * sizeof(TColor32));
    const TPictureSize sizeBefore{viewPicture.Width(), viewPicture.Height()};
    const TCodePath path = paths[static_cast<std::size_t>(viewChoice >> 4) % paths.size()];
    std::string loadError;
    try {
        TMemorySource source(data, size);
        viewPicture.Load(source, mixed.Width, mixed.Height, {path, BandsOf(choice / 7, height)});
    } catch (const Exception& failure) {
        loadError = failure.Message();
    }
    Check(loadError == error);
    if (good) {
        Check(sameSize({viewPicture.Width(), viewPicture.Height()}) && Same(viewPicture.Shown(), expectedMixed));
    } else {
        Check(viewPicture.Width() == sizeBefore.Width && viewPicture.Height() == sizeBefore.Height);
        Check(Same(viewPicture.Shown(), shownBefore));
    }
    return 0;
}
