#pragma once
// The pictures the benchmarks under Wine read: 24-bit bitmaps of smooth
// ramps, written in one block.

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

inline constexpr int kRampLength = 768;

// A 24-bit picture with smooth ramps, different for each seed: row y is a
// window into one long ramp, moved along by y, so that the rows differ and
// the file is written quickly even at 8K.
inline bool WritePicture(const std::string& path, int width, int height, int seed)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<unsigned char> ramp(stride + kRampLength);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<unsigned char>(i * 5 + static_cast<std::size_t>(seed) * 41);
    std::vector<unsigned char> file(54 + stride * static_cast<std::size_t>(height));
    auto put = [&](std::size_t at, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<unsigned>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<unsigned>(width), 4);
    put(22, static_cast<unsigned>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        std::memcpy(&file[54 + static_cast<std::size_t>(y) * stride],
                    &ramp[(static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(seed) * 7) % kRampLength],
                    stride);
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) && written == file.size();
    return CloseHandle(out) && ok;
}
