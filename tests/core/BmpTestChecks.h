#pragma once
// What the bitmap reader's tests check with: the error a piece of work
// throws, whether every pixel is opaque, a plain 24-bit layout.

#include "Bitmap32.h"
#include "BmpTestFiles.h"
#include "Exception.h"

#include <cstddef>
#include <functional>
#include <string>

inline std::string ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "(no error)";
}


inline bool AllOpaque(const TBitmap32& bitmap)
{
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i)
        if (bitmap.Pixels()[i] >> 24 != 255)
            return false;
    return true;
}

// A bottom-up 24-bit picture of width x height, every byte 0x80.
inline TBmpLayout Plain24(int width, int height)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.Pixels.assign((static_cast<std::size_t>(width) * 3 + 3) / 4 * 4 * static_cast<std::size_t>(height), 0x80);
    return layout;
}
