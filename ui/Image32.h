#pragma once
// TImage32: the image view. It shows its 32-bit bitmap stretched over its
// whole client area without keeping the picture's proportions (smStretch,
// from the top-left corner: baTopLeft), resampled by the bitmap's resampler
// (TLinearResampler). The picture is resampled once per picture and size and
// then copied to the screen as it stands, opaque (alpha is not blended).
// With no picture the view shows only its background colour.
//
// The bitmap holds the picture and its stretch; the view only asks it for the
// picture at the view's size. A load decodes the file and stretches it to the
// view's size in one pass, into the memory of the picture before the last
// one: the bitmap keeps that memory for the next load, since it must hold its
// current picture anyway until a new one has been read whole.

#include "Bitmap32.h"
#include "CustomControl.h"
#include "LinearResampler.h"

#include <string>

class TClassRegistry;
class TImage32;

// The drawing modes the view has.
enum TScaleMode { smStretch };
enum TBitmapAlign { baTopLeft };

// The view's bitmap: its picture and the resampler that stretches it.
class TImageBitmap {
public:
    explicit TImageBitmap(TImage32& view) : view_(view) {}

    // Reads a picture file, the reader chosen by the file's extension: ".bmp"
    // in any letter case is read as a Windows bitmap; any other gives
    // "Unknown picture file extension (.xyz)". The bitmap takes the picture's
    // width and height and the view repaints. When the file cannot be read
    // the call throws ("Cannot open file "<path>". <reason>", "Bitmap image
    // is not valid", "Out of memory") and the bitmap keeps its picture.
    void LoadFromFile(const std::string& path);

    int Width() const { return picture_.Width(); }
    int Height() const { return picture_.Height(); }
    bool Empty() const { return picture_.Empty(); }
    const TBitmap32& Picture() const { return picture_; }

    // The resampler by class name; TLinearResampler is the one there is.
    const std::string& ResamplerClassName() const { return resamplerClassName_; }
    void SetResamplerClassName(const std::string& name);

    // The picture stretched to width x height, made again only when the
    // picture or the size has changed since.
    const TBitmap32& Stretched(int width, int height);

private:
    TImage32& view_;
    TBitmap32 picture_;
    TBitmap32 spare_;  // the memory of the picture before the current one
    TKeptStretchJob stretchJob_;  // the weights of the last load's stretch
    TBitmap32 stretched_;
    bool stretchedCurrent_ = false;
    TBitmap32 stretching_;  // a load's stretch, until the load has succeeded
    std::string resamplerClassName_ = "TLinearResampler";
};

class TImage32 : public TCustomControl {
public:
    explicit TImage32(TComponent* owner);

    TImageBitmap& Bitmap() { return bitmap_; }
    const TImageBitmap& Bitmap() const { return bitmap_; }

    TScaleMode ScaleMode() const { return scaleMode_; }
    void SetScaleMode(TScaleMode mode) { scaleMode_ = mode; }
    TBitmapAlign BitmapAlign() const { return bitmapAlign_; }
    void SetBitmapAlign(TBitmapAlign align) { bitmapAlign_ = align; }
    // The zoom of the scaling modes; smStretch does not use it.
    int Scale() const { return scale_; }
    void SetScale(int scale) { scale_ = scale; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint(HDC dc) override;

private:
    TImageBitmap bitmap_;
    TScaleMode scaleMode_ = smStretch;
    TBitmapAlign bitmapAlign_ = baTopLeft;
    int scale_ = 1;
};

void RegisterImage32Class(TClassRegistry& registry);
