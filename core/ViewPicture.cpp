#include "ViewPicture.h"
#include "BmpFile.h"

#include <algorithm>
#include <new>
#include <utility>

TViewPicture::TMade TViewPicture::Make(TByteSource& source, int width, int height, const TPixelOptions& options)
{
    TMade made;
    made.Picture.SetSize(width, height);
    made.Size = StretchBmp(source, made.Picture, options, &job_);
    return made;
}

void TViewPicture::Load(const std::string& path, int width, int height, TPixelOptions options)
{
    std::string kept;
    TMade made;
    try {
        kept = path;
        TBmpFile file(path);
        made = Make(file, width, height, options);
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
    // Nothing below throws: the new picture replaces the old one whole.
    path_.swap(kept);
    options_ = options;
    size_ = made.Size;
    shown_.Swap(made.Picture);
}

void TViewPicture::Load(TByteSource& source, int width, int height, TPixelOptions options)
{
    TMade made = Make(source, width, height, options);
    path_.clear();
    options_ = options;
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
            TMade made = Make(file, width, height, options_);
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
        if (!shown_.Empty() || stretched.Empty())
            shown_.Swap(stretched);
    } catch (const std::exception&) {
    }
}
