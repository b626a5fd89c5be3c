#pragma once
// A bitmap file read straight into its stretch to a view's size: each row the
// reader decodes goes at once towards the target rows that it falls under, and
// no bitmap of the picture's size is ever made, in any thread. Each band of
// the read keeps its last few rows, as many as one target row reads (or, where
// those would be large, one row and the column sums of the few target rows it
// is making); all of it goes when the read ends. A picture of fewer rows than
// the target, or far wider than it, has each row stretched across to the
// target's width as it comes (TStretchJob::AcrossFirst), so what a band keeps
// is of the target's width, not the picture's. The pixels are those of
// decoding the whole picture and then stretching it with TLinearResampler, to
// the bit, on every code path and for any number of bands.

#include "BmpDecoder.h"
#include "LinearResampler.h"

struct TPictureSize {
    int Width = 0;
    int Height = 0;
};

// Reads source stretched over the whole of target, which has its size
// already; an empty target takes nothing, but the file is read and checked
// all the same. Returns the picture's size. Errors are the reader's
// ("Bitmap image is not valid", "Out of memory"); on an error target holds
// something undefined. With kept, the weights of the last stretch are used
// again when their sizes fit, and the new ones are left there otherwise.
TPictureSize StretchBmp(TByteSource& source, TBitmap32& target, TPixelOptions options = {},
                        TKeptStretchJob* kept = nullptr);
