#pragma once
// The picture of an image view, held only at the view's size: a load reads
// the file straight into its stretch to that size (StretchBmp) and keeps
// that, with the weights of the stretch for the next picture of the same
// size; the picture's own width and height are remembered, its pixels are
// not. The picture being made and the one held stay apart until the new one
// has been read whole, so a load that fails leaves the held one as it was.

#include "StreamedStretch.h"

#include <string>

class TViewPicture {
public:
    // Reads the bitmap file at width x height. On success it replaces the
    // picture held; on an error it throws (the reader's errors, or "Cannot
    // open file ...") and the picture held stays untouched.
    void Load(const std::string& path, int width, int height, TPixelOptions options = {});
    // The same from memory or any source; such a picture has no file to be
    // read again from when the view's size changes.
    void Load(TByteSource& source, int width, int height, TPixelOptions options = {});

    // The picture's own size; 0 x 0 while there is none.
    int Width() const { return size_.Width; }
    int Height() const { return size_.Height; }
    bool Empty() const { return size_.Width == 0; }

    // The picture at the size it was last made at.
    const TBitmap32& Shown() const { return shown_; }

    // Makes the picture at a new size: the file is read again at that size,
    // as a load reads it, so the pixels are what a load at that size gives.
    // When that fails (the file is gone, no longer a bitmap or now another
    // size), the picture held is stretched to the new size instead, and
    // when even that cannot be had it stays as it was. Never throws.
    void Resize(int width, int height);

private:
    // A load's result, made apart from the picture held.
    struct TMade {
        TBitmap32 Picture;
        TPictureSize Size;
    };
    TMade Make(TByteSource& source, int width, int height, const TPixelOptions& options);

    std::string path_;  // where the picture held was read from; empty for other sources
    TPixelOptions options_;
    TPictureSize size_;
    TBitmap32 shown_;
    TKeptStretchJob job_;
};
