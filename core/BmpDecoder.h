#pragma once
// The Windows bitmap reader: every .bmp that Windows itself reads.
//
// Headers: the OS/2 core header (12 bytes), the OS/2 2.x header (16 or 64
// bytes) and the Windows info headers of 40, 52, 56, 108 and 124 bytes. Pixels:
// 1, 2, 4 and 8 bits through a palette (short palettes allowed; indices past
// the palette read as opaque black), 16, 24 and 32 bits; uncompressed, RLE8,
// RLE4 and bit-field masks (BI_BITFIELDS, BI_ALPHABITFIELDS); bottom-up and
// top-down.
//
// Alpha: a pixel is opaque unless the file carries real alpha, which is an
// alpha mask of a bit-field file (in a header of 56 bytes or more, or the
// fourth mask of BI_ALPHABITFIELDS). The spare byte of a plain 32-bit file and
// the spare bit of a plain 16-bit file are no alpha. Pixels that an RLE file
// leaves out (skipped by a delta or by an early end of line or picture) are
// opaque black.
//
// Safety: the header's sizes are checked before anything large is allocated:
// each side at most kMaxBitmapSide pixels, uncompressed pixel data must lie
// within the file, RLE data must be long enough to be plausible for the
// picture (no encoder needs fewer than one byte per 128 pixels). There is no
// bound on the pixel count: a reader that streams the rows (the image view's)
// holds a row per band, never the picture. All size arithmetic is 64-bit and
// checked; RLE writes are clipped to the picture. Any input that breaks the
// format gives Exception("Bitmap image is not valid"); a picture whose
// pixels, or whose rows, the process cannot hold gives
// Exception("Out of memory").
//
// The file is streamed: headers first, then the pixel data through small
// buffers, never held whole beside the bitmap. A large picture is decoded in
// bands of rows at once, one per thread, each band reading its own part of
// the file (an RLE picture after a quick scan of its codes for the ends of
// lines); the pixels are the same for any number of bands.

#include "Bitmap32.h"
#include "BmpRowSink.h"
#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The widest and tallest picture read: 1,048,576 pixels, 16 times the 65,535
// that the system's own reader takes, so every bitmap that one reads is read
// here. A band of the preview holds one decoded row and its stored bytes, at
// most 8 MiB for the widest, so even the widest keeps the tray program within
// a few megabytes; row arithmetic in int keeps far from overflow.
constexpr std::int64_t kMaxBitmapSide = std::int64_t(1) << 20;

inline constexpr const char* kInvalidBitmapMessage = "Bitmap image is not valid";

// Decodes the source row by row into sink. Errors as DecodeBmp's; on an
// error the rows the sink was given are undefined.
void DecodeBmpRows(TByteSource& source, TBmpRowSink& sink, TPixelOptions options = {});

// Decodes the whole source into bitmap, which keeps its memory where that is
// enough. An observer, when given, is told of each row as it is filled. On an
// error the bitmap's content is undefined.
void DecodeBmp(TByteSource& source, TBitmap32& bitmap, TPixelOptions options = {},
               TBitmapRowObserver* observer = nullptr);
TBitmap32 DecodeBmp(TByteSource& source, TPixelOptions options = {});
TBitmap32 DecodeBmp(const void* data, std::size_t size, TPixelOptions options = {});

// Opens, reads and closes the file. A file that cannot be opened gives
// Exception("Cannot open file \"<path>\". <the system's reason>").
void LoadBmpFile(const std::string& path, TBitmap32& bitmap, TPixelOptions options = {},
                 TBitmapRowObserver* observer = nullptr);
TBitmap32 LoadBmpFile(const std::string& path, TPixelOptions options = {});
