#pragma once
// The row converters of uncompressed pictures: one stored row to one bitmap
// row, for each format, in portable and SSE2 code (the AVX2 loops are in
// PixelRowsAvx2.cpp).

#include "BmpReader.h"

#include <cstdint>
#include <functional>

// Converts one stored row to one bitmap row of the picture's width.
using TRowConverter = std::function<void(const std::uint8_t* in, TColor32* out)>;

// The converter of a picture's rows for its format on the code path, chosen
// once for all the rows; pixels: how many it will convert (a bit-field table
// pays only for many).
TRowConverter ChooseRowConverter(const THeader& header, TCodePath path, std::uint64_t pixels);
