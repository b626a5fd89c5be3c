#pragma once
// The picture of an image view, held only at the view's size: a load reads
// the file straight into its stretch to that size (StretchBmp) and keeps
// that, with the weights of the stretch for the next picture of the same
// size; the picture's own width and height are remembered, its pixels are
// not. The picture being made and the one held stay apart until the new one
// has been read whole, so a load that fails leaves the held one as it was.
// A picture may be made on another thread (MakeViewPicture, with weights of
// its own) and handed to the holder whole (Take).

#include "StreamedStretch.h"

#include <atomic>
#include <string>

// A picture read at a view's size, not yet shown.
struct TMadeViewPicture {
    std::string Path;  // where it was read from; empty for other sources
    TPixelOptions Options;
    TPictureSize Size;
    TBitmap32 Picture;
};

// Reads the bitmap in source (named path) at width x height, with the weights
// kept in job. Errors as TViewPicture::Load; with cancelled set while it
// reads, it throws TReadCancelled (ByteSource.h).
TMadeViewPicture MakeViewPicture(TByteSource& source, const std::string& path, int width, int height,
                                 TPixelOptions options, TKeptStretchJob& job,
                                 const std::atomic<bool>* cancelled = nullptr);

class TViewPicture {
public:
    // Reads the bitmap file at width x height. On success it replaces the
    // picture held; on an error it throws (the reader's errors, or "Cannot
    // open file ...") and the picture held stays untouched.
    void Load(const std::string& path, int width, int height, TPixelOptions options = {});
    // The same from memory or any source; such a picture has no file to be
    // read again from when the view's size changes.
    void Load(TByteSource& source, int width, int height, TPixelOptions options = {});
    // A picture made apart replaces the one held.
    void Take(TMadeViewPicture&& made) noexcept;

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
    std::string path_;  // where the picture held was read from; empty for other sources
    TPixelOptions options_;
    TPictureSize size_;
    TBitmap32 shown_;
    TKeptStretchJob job_;
};
