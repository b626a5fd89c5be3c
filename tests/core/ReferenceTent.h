#pragma once
// The linear resampler's filter written out plainly in floating point, the
// yardstick of its tests and its fuzz target: for each target pixel a tent
// centred on its centre mapped into the source, half-width one source pixel or
// the reduction factor, whichever is larger; weights normalised over the taps
// inside the picture.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// For each target position, the source positions it takes and their weights.
inline std::vector<std::vector<std::pair<int, double>>> ReferenceTaps(int source, int target)
{
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    const double radius = std::max(1.0, scale);
    for (int j = 0; j < target; ++j) {
        const double centre = (j + 0.5) * scale - 0.5;
        double sum = 0;
        for (int i = 0; i < source; ++i) {
            const double w = 1 - std::fabs(i - centre) / radius;
            if (w > 0) {
                taps[static_cast<std::size_t>(j)].push_back({i, w});
                sum += w;
            }
        }
        for (auto& tap : taps[static_cast<std::size_t>(j)])
            tap.second /= sum;
    }
    return taps;
}
