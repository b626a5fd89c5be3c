#pragma once
// Where the bitmap reader puts the rows it decodes: a whole bitmap, or a
// stretch that takes each row as it comes and keeps none of them. The picture
// is decoded in one or more bands of rows at once, each by one thread; a
// band's rows come one at a time, each once, in the file's order (top-down or
// bottom-up). Start and Finish are called on the reader's caller's thread.

#include "Bitmap32.h"

#include <vector>

class TBmpRowSink {
public:
    virtual ~TBmpRowSink() = default;
    // The picture's size is known and its sizes checked; no row is decoded
    // yet. The bands cover every bitmap row, in the file's order, without
    // overlap. May throw to refuse the picture.
    virtual void Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands) = 0;
    // Where the band decodes bitmap row y: width pixels (a piece's: its
    // columns' pixels), written only until
    // RowDone(band, y).
    virtual TColor32* Row(int band, int y) = 0;
    // Whether the rows of an uncompressed picture of this size may come in
    // pieces of columns, and how wide (a multiple of 32 below the width):
    // each band then holds one piece of its rows, its Left and Right set,
    // and Row gives room for that piece alone. Asked before Start; 0: whole
    // rows.
    virtual int PieceColumns(int /*width*/, int /*height*/) { return 0; }
    // Row y of the band is decoded.
    virtual void RowDone(int band, int y) = 0;
    // Every band is decoded.
    virtual void Finish() {}
};
