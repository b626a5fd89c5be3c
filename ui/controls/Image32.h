#pragma once
// TImage32: the image view. It shows its 32-bit bitmap stretched over its
// whole client area without keeping the picture's proportions (smStretch,
// from the top-left corner: baTopLeft), resampled by the bitmap's resampler
// (TLinearResampler), copied to the screen as it stands, opaque (alpha is not
// blended). With no picture the view shows only its background colour.
//
// The bitmap holds its picture only at the view's size (TViewPicture): a
// load reads the file in bands, on every core, each decoded row going
// straight into the stretch to the view's client size, so no buffer of the
// picture's own size exists at any moment. What stays after a load is the
// picture at the view's size and the weights of its stretch; the bitmap's
// Width and Height are still the picture's. The picture being made is kept
// apart from the one shown until the file has been read whole, so a load
// that fails leaves the view showing what it showed. When the view's size
// changes, the picture is read again from its file at the new size, at the
// next paint, so that it looks as a load at that size makes it; if the file
// can no longer be read as that picture, the picture shown is stretched to
// the new size instead.
//
// The window's thread never waits long for a picture: the file is read on
// the view's loader thread (PictureLoader.h), and LoadFromFile waits for it
// only a short while (kLoadWaitLimit). A picture read within that time is
// there when LoadFromFile returns, and a failure is thrown from it, as from a
// plain read; a longer one goes on while the window answers, and shows when
// it is read, or its error box then comes up (the standard error display,
// on the window's thread). A newer load cancels one still running, so the
// view ends showing the file loaded last; pictures and error boxes come in
// the order of the loads.

#include "Bitmap32.h"
#include "ViewPicture.h"
#include "controls/PictureLoader.h"
#include "window/CustomControl.h"

#include <chrono>
#include <memory>
#include <string>

class TClassRegistry;
class TImage32;

// The drawing modes the view has: stretched over the client area from its
// top-left corner. A form description may still name them (ScaleMode,
// BitmapAlign, and Scale, the zoom that smStretch does not use); the class's
// registration accepts exactly these values there and nothing reads them.
enum TScaleMode { smStretch };
enum TBitmapAlign { baTopLeft };

// The view's bitmap: its picture and the resampler that stretches it.
class TImageBitmap {
public:
    explicit TImageBitmap(TImage32& view) : view_(view) {}

    // How long LoadFromFile waits for the picture before it lets the load
    // go on beside the window.
    static constexpr std::chrono::milliseconds kLoadWaitLimit{200};

    // Reads a picture file, the reader chosen by the file's extension: ".bmp"
    // in any letter case is read as a Windows bitmap; any other gives
    // "Unknown picture file extension (.xyz)". The bitmap takes the picture's
    // width and height and the view repaints. When the file cannot be read
    // the call throws ("Cannot open file "<path>". <reason>", "Bitmap image
    // is not valid", "Out of memory") and the bitmap keeps its picture; a
    // read that takes longer than kLoadWaitLimit ends later, as said above.
    void LoadFromFile(const std::string& path);

    // Whether a load is still being read.
    bool Loading() const { return loading_ != 0; }

    int Width() const { return picture_.Width(); }
    int Height() const { return picture_.Height(); }
    bool Empty() const { return picture_.Empty(); }

    // The resampler by class name; TLinearResampler is the one there is.
    const std::string& ResamplerClassName() const { return resamplerClassName_; }
    void SetResamplerClassName(const std::string& name);

    // The picture at width x height, made again from its file only when the
    // size has changed since it was made.
    const TBitmap32& Stretched(int width, int height);

private:
    // Shows a load's result: its picture, or its error thrown.
    void Show(TPictureResult&& result);
    void ShowPosted();

    TImage32& view_;
    TViewPicture picture_;
    std::unique_ptr<TPictureLoader> loader_;  // made at the first load
    unsigned loading_ = 0;                    // the number of the load being read; 0: none
    std::string resamplerClassName_ = "TLinearResampler";
};

class TImage32 : public TCustomControl {
public:
    explicit TImage32(TComponent* owner);

    TImageBitmap& Bitmap() { return bitmap_; }
    const TImageBitmap& Bitmap() const { return bitmap_; }

    TScaleMode ScaleMode() const { return smStretch; }
    TBitmapAlign BitmapAlign() const { return baTopLeft; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint(HDC dc) override;

private:
    TImageBitmap bitmap_;
};

void RegisterImage32Class(TClassRegistry& registry);
