#pragma once
// The AVX2 loops of the row converters and the stretch, in a file of their
// own that alone is compiled for AVX2; called only when the processor has it
// (see CodePath.h). Each computes exactly the integers of its SSE2 and
// portable twins.

#include "Bitmap32.h"

#include <cstddef>
#include <cstdint>

// Stored 24-bit and plain 32-bit rows to opaque pixels; they read up to 32
// bytes past the row's last pixel.
void Row24Avx2(const std::uint8_t* in, TColor32* out, int width);
void Row32OpaqueAvx2(const std::uint8_t* in, TColor32* out, int width);

// The stretch down the columns: line[v] = bias + sum over the taps of
// (rows[k][v] * 256 * weights[k]) >> 16, for v from 0 in steps of 32 bytes
// while a whole step fits in values; returns where it stopped.
std::size_t ColumnsAvx2(const std::uint8_t* const* rows, const std::uint16_t* weights, int taps, std::uint16_t bias,
                        std::size_t values, std::uint16_t* line);

// Adds one source row to the lines of count target rows (at most four):
// lines[i][v] += (row[v] * 256 * weights[i]) >> 16, for v from 0 in steps of
// 32 bytes while a whole step fits in values; returns where it stopped.
std::size_t AddRowAvx2(const std::uint8_t* row, const std::uint16_t* weights, int count, std::size_t values,
                       std::uint16_t* const* lines);

// The stretch across one line: target pixel x from the line's pixels
// first[x].. under its weights, four taps at a time (the weights of each
// target padded with zeros to a multiple of four taps, stride values apart).
void AcrossAvx2(const std::uint16_t* line, const int* first, const int* taps, const std::uint16_t* weights,
                std::size_t stride, int targetWidth, TColor32* out);
