// Any sizes and pixels for the linear resampler. Oracles: the SSE2 and the
// portable paths give the same pixels; stretching a band of rows at a time,
// as while a picture is read, top-down or bottom-up, gives the same pixels;
// and for small sizes every pixel lies within one level of the filter
// computed in floating point.
#include "LinearResampler.h"
#include "ReferenceTent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool WithinOneLevel(const TBitmap32& source, const TBitmap32& target)
{
    const auto columns = ReferenceTaps(source.Width(), target.Width());
    const auto rows = ReferenceTaps(source.Height(), target.Height());
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
            double sum[4] = {};
            for (auto [sy, wy] : rows[static_cast<std::size_t>(y)])
                for (auto [sx, wx] : columns[static_cast<std::size_t>(x)])
                    for (int c = 0; c < 4; ++c)
                        sum[c] += wx * wy * static_cast<double>(source.Pixel(sx, sy) >> (8 * c) & 255);
            for (int c = 0; c < 4; ++c)
                if (std::fabs(static_cast<double>(target.Pixel(x, y) >> (8 * c) & 255) - sum[c]) >= 1.5)
                    return false;
        }
    return true;
}

bool Same(const TBitmap32& a, const TBitmap32& b)
{
    return std::memcmp(a.Pixels(), b.Pixels(), a.PixelCount() * sizeof(TColor32)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    auto dimension = [&](int at, int limit) { return 1 + (data[at] | data[at + 1] << 8) % limit; };
    // Mostly small sizes, where the reference is cheap; sometimes large
    // reductions, which take the 32-bit path.
    const bool large = data[8] & 1;
    const int sourceWidth = dimension(0, large ? 400 : 40);
    const int sourceHeight = dimension(2, large ? 400 : 40);
    const int targetWidth = dimension(4, large ? 12 : 90);
    const int targetHeight = dimension(6, large ? 12 : 90);
    TBitmap32 source(sourceWidth, sourceHeight);
    const std::uint8_t* pixels = data + 9;
    const std::size_t count = size - 9;
    auto* bytes = reinterpret_cast<std::uint8_t*>(source.Pixels());
    const std::size_t total = source.PixelCount() * 4;
    if (!count)
        std::memset(bytes, 0, total);
    for (std::size_t at = 0; count && at < total; at += count)
        std::memcpy(bytes + at, pixels, std::min(count, total - at));

    const TBitmap32 fast = TLinearResampler::Stretch(source, targetWidth, targetHeight, TCodePath::Fastest);
    const TBitmap32 portable = TLinearResampler::Stretch(source, targetWidth, targetHeight, TCodePath::Portable);
    if (!Same(fast, portable))
        __builtin_trap();

    const bool bottomUp = data[8] & 2;
    TBitmap32 streamed(targetWidth, targetHeight);
    TStretchWhileFilling stretch(streamed);
    stretch.Start(source, bottomUp, {{0, sourceHeight}});
    for (int i = 0; i < sourceHeight; ++i)
        stretch.RowDone(0, bottomUp ? sourceHeight - 1 - i : i);
    stretch.Finish();
    if (!Same(fast, streamed))
        __builtin_trap();

    if (!large && !WithinOneLevel(source, fast))
        __builtin_trap();
    return 0;
}
