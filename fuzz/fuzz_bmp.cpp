// Any bytes as a bitmap file. The reader must refuse them with one of its two
// messages or give a picture; never crash, read past the data or leave a
// pixel unset. Oracles: the SSE2 and the portable paths give the same result
// (each decodes into memory pre-filled with its own pattern, so a pixel left
// unset shows as a difference), and the picture stretched while it is read
// equals the picture stretched afterwards.
#include "BmpDecoder.h"
#include "LinearResampler.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Pictures above this size are left after their header has been read, to
// keep the runs fast: their rows take the same code as smaller ones, and the
// unit tests read the large ones.
constexpr std::size_t kMostPixels = 256 * 256;

struct TTooLarge {};

class TWatchedStretch : public TBitmapRowObserver {
public:
    explicit TWatchedStretch(TBitmap32& target) : stretch_(target) {}
    void Start(const TBitmap32& bitmap, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        if (bitmap.PixelCount() > kMostPixels)
            throw TTooLarge();
        stretch_.Start(bitmap, bottomUp, bands);
    }
    void RowDone(int band, int y) override { stretch_.RowDone(band, y); }
    void Finish() override { stretch_.Finish(); }

private:
    TStretchWhileFilling stretch_;
};

std::string Decode(const std::uint8_t* data, std::size_t size, TBitmap32& bitmap, TCodePath path,
                   TBitmapRowObserver* observer)
{
    try {
        TMemorySource source(data, size);
        DecodeBmp(source, bitmap, path, observer);
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Memory that small pictures reuse, pre-filled with two patterns.
    static TBitmap32 fast(256, 256), portable(256, 256);
    fast.SetSize(256, 256);
    fast.Fill(0x11111111);
    portable.SetSize(256, 256);
    portable.Fill(0x22222222);

    TBitmap32 view(23, 17);
    TWatchedStretch stretch(view);
    std::string fastError;
    try {
        fastError = Decode(data, size, fast, TCodePath::Fastest, &stretch);
    } catch (const TTooLarge&) {
        return 0;
    }
    const std::string portableError = Decode(data, size, portable, TCodePath::Portable, nullptr);
    if (fastError != portableError)
        __builtin_trap();
    if (!fastError.empty()) {
        if (fastError != kInvalidBitmapMessage && fastError != "Out of memory")
            __builtin_trap();
        return 0;
    }
    if (fast.Width() != portable.Width() || fast.Height() != portable.Height() || fast.Empty())
        __builtin_trap();
    if (std::memcmp(fast.Pixels(), portable.Pixels(), fast.PixelCount() * sizeof(TColor32)) != 0)
        __builtin_trap();
    const TBitmap32 after = TLinearResampler::Stretch(fast, view.Width(), view.Height());
    if (std::memcmp(after.Pixels(), view.Pixels(), view.PixelCount() * sizeof(TColor32)) != 0)
        __builtin_trap();
    return 0;
}
