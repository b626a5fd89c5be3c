/*
 * Builds each new picture apart from the held one and swaps it in once it is complete. Both loads
 * go through MakeViewPicture and then Take; Resize reads path_ again and falls back on stretching
 * the held pixels. Reads for one holder share job_, so they must not overlap.
 */
#include "ViewPicture.h"
#include "BmpFile.h"

#include <algorithm>
#include <new>
#include <utility>

TMadeViewPicture MakeViewPicture(TByteSource& source, const std::string& path, int width, int height,
                                 TPixelOptions options, TKeptStretchJob& job, const std::atomic<bool>* cancelled)
{
    try {
        TMadeViewPicture made;
        made.Path = path;
        made.Options = options;
        made.Picture.SetSize(width, height);
        if (cancelled) {
            TCancellableSource stoppable(source, *cancelled);
            made.Size = StretchBmp(stoppable, made.Picture, options, &job);
        } else {
            made.Size = StretchBmp(source, made.Picture, options, &job);
        }
        return made;
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
}

void TViewPicture::Load(const std::string& path, int width, int height, TPixelOptions options)
{
    TMadeViewPicture made;
    try {
        TBmpFile file(path);
        made = MakeViewPicture(file, path, width, height, options, job_);
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
    Take(std::move(made));
}

void TViewPicture::Load(TByteSource& source, int width, int height, TPixelOptions options)
{
    // The empty path makes a later Resize skip the file and stretch shown_.
    Take(MakeViewPicture(source, std::string(), width, height, options, job_));
}

// Nothing here throws: the new picture replaces the old one whole.
void TViewPicture::Take(TMadeViewPicture&& made) noexcept
{
    path_.swap(made.Path);
    options_ = made.Options;
    size_ = made.Size;
    shown_.Swap(made.Picture);
}

void TViewPicture::Resize(int width, int height)
{
    if (Empty() || (shown_.Width() == std::max(width, 0) && shown_.Height() == std::max(height, 0)))
        return;
    if (!path_.empty()) {
        try {
            TBmpFile file(path_);
            TMadeViewPicture made = MakeViewPicture(file, path_, width, height, options_, job_);
            // Another size means that another picture now lies at path_. With the same size,
            // path_, options_ and size_ still hold, so only the pixels are swapped.
            if (made.Size.Width == size_.Width && made.Size.Height == size_.Height) {
                shown_.Swap(made.Picture);
                return;
            }
        } catch (const std::exception&) {
        }
    }
    try {
        TBitmap32 stretched(width, height);
        TLinearResampler::Stretch(shown_, stretched, options_);
        // A picture held at 0 x 0 has no pixels to stretch from: asked for 100 x 50, it stays
        // empty, and the next Resize can try the file again.
        if (!shown_.Empty() || stretched.Empty())
            shown_.Swap(stretched);
    } catch (const std::exception&) {
    }
}
