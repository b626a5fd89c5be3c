#pragma once
// RLE8 and RLE4 pictures: the quick scan of the codes that splits one into
// bands, and the decoder of one band.

#include "BmpReader.h"

#include <cstdint>
#include <vector>

// Where a band of an RLE picture starts: at a file offset just after an end
// of line, at stored row Row from the bottom.
struct TRleStart {
    std::uint64_t Offset;
    int Row;
};

// Reads the codes as the decoder does, following only the cursor, and
// returns up to wanted starts of bands of about equal rows: the first at the
// pixel data's start, the others just after the end-of-line codes nearest to
// the splits. reader stands at the pixel data.
std::vector<TRleStart> PlanRleBands(TReader& reader, const THeader& header, int wanted);

// Decodes the band of stored rows [y, end) from the bottom from reader,
// which holds its part of the data; the last band (end is the height)
// finishes the picture. Returns whether the codes reached the band's end.
bool DecodeRleBand(TReader& reader, const THeader& header, TBandRows rows, TCodePath path, int y, int end);
