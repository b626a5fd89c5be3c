/*
 * Loads BMP files through a TPictureLoader and paints the picture stretched over the control.
 * LoadFromFile starts a numbered load and waits for it up to kLoadWaitLimit; ShowPosted, the
 * loader's callback, takes a result outside that wait. Both hand it to Show, which rethrows the
 * load's error or stores the picture and invalidates the view. Paint then asks Stretched for the
 * bitmap at the client size and copies it to the screen.
 */
#include "controls/Image32.h"

#include "BmpDecoder.h"
#include "base/ErrorDisplay.h"
#include "base/PathText.h"
#include "forms/ClassRegistry.h"
#include "forms/PropertyValues.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsBmpExtension(const std::string& extension)
{
    // The dot counts: ".BMP" has four characters and passes, while ".jpeg" has five and is refused
    // at once.
    if (extension.size() != 4)
        return false;
    std::string lower;
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char c : extension)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".bmp";
}

}  // namespace

// ------------------------------------------------------------ TImageBitmap

void TImageBitmap::LoadFromFile(const std::string& path)
{
    const std::string extension = ExtensionOf(path);
    // Refused before a load starts, so the picture shown and any load under way are left alone.
    if (!IsBmpExtension(extension))
        throw Exception("Unknown picture file extension (" + extension + ")");
    if (!loader_)
        loader_ = std::make_unique<TPictureLoader>([this] { ShowPosted(); });
    std::optional<TPictureResult> earlier;
    const unsigned number = loader_->Start(
        {path, std::max(view_.ClientWidth(), 0), std::max(view_.ClientHeight(), 0), TPixelOptions()}, earlier);
    // Set before the earlier result is shown: that can run a message loop in which this load
    // finishes and Show clears loading_. The comparison with number below then fails and the wait
    // is skipped.
    loading_ = number;
    // An earlier load that ended before this one began is shown first, its
    // error box included.
    if (earlier)
        GuardCallback([&] { Show(std::move(*earlier)); });
    // (The box's own message loop may have shown this load already.)
    if (loading_ == number && loader_->WaitFor(number, kLoadWaitLimit))
        if (std::optional<TPictureResult> result = loader_->TakeResult())
            Show(std::move(*result));
}

void TImageBitmap::ShowPosted()
{
    if (std::optional<TPictureResult> result = loader_->TakeResult())
        Show(std::move(*result));
}

void TImageBitmap::Show(TPictureResult&& result)
{
    // Only the newest load clears the mark: with load 3 pending, a result numbered 2 leaves
    // loading_ at 3. It is cleared before the rethrow, so a failed load does not stay marked as
    // pending.
    if (result.Number == loading_)
        loading_ = 0;
    // Thrown before picture_ is touched, so a failed load leaves the former picture on view.
    if (result.Error)
        std::rethrow_exception(result.Error);
    picture_.Take(std::move(result.Picture));
    view_.Invalidate();
}

const TBitmap32& TImageBitmap::Stretched(int width, int height)
{
    picture_.Resize(width, height);
    return picture_.Shown();
}

void TImageBitmap::SetResamplerClassName(const std::string& name)
{
    // An unknown name throws before the assignment, so the previous name is kept.
    if (name != "TLinearResampler")
        throw Exception("Unknown resampler class " + name);
    resamplerClassName_ = name;
}

// ---------------------------------------------------------------- TImage32

TImage32::TImage32(TComponent* owner) : TCustomControl(owner), bitmap_(*this)
{
    SetBounds(0, 0, 192, 192);
}

void TImage32::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = L"VelmoraImage32";
    params.OwnClass = true;
    // The redraw styles repaint the whole client area on a size change; without them only the
    // newly uncovered part would be painted, though the stretch changes every part.
    params.ClassStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
}

void TImage32::Paint(HDC dc)
{
    RECT client;
    GetClientRect(Handle(), &client);
    // An empty client area ends here too, so Stretched is not asked for a zero width or height.
    if (bitmap_.Empty() || client.right <= 0 || client.bottom <= 0) {
        FillRect(dc, &client, Brush());
        return;
    }
    const TBitmap32& picture = bitmap_.Stretched(ClientWidth(), ClientHeight());
    // A picture that could not be made at this size is drawn at the size it
    // has, over the background.
    if (picture.Width() < client.right || picture.Height() < client.bottom)
        FillRect(dc, &client, Brush());
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.Width();
    info.bmiHeader.biHeight = -picture.Height();  // top-down, as the bitmap stores its rows
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row takes four bytes a pixel, so it meets the DIB rule of rows in multiples of
    // four without padding: 5 pixels make 20 bytes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(picture.Width()), static_cast<DWORD>(picture.Height()), 0, 0, 0,
                      static_cast<UINT>(picture.Height()), picture.Pixels(), &info, DIB_RGB_COLORS);
}

void RegisterImage32Class(TClassRegistry& registry)
{
    registry
        .Add<TImage32>("TImage32", "TWinControl")
        // The one drawing mode: its names are checked, then there is nothing to set.
        .Property("ScaleMode",
                  [](TComponent&, const TFormProperty& p, const TFormLoadContext&) {
                      EnumValue(p, std::vector<std::pair<std::string, TScaleMode>>{{"smStretch", smStretch}});
                  })
        .Property("BitmapAlign",
                  [](TComponent&, const TFormProperty& p, const TFormLoadContext&) {
                      EnumValue(p, std::vector<std::pair<std::string, TBitmapAlign>>{{"baTopLeft", baTopLeft}});
                  })
        .Property("Scale", [](TComponent&, const TFormProperty& p, const TFormLoadContext&) { IntegerValue(p); })
        .Property("Bitmap.ResamplerClassName", [](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            TComponentClass::Cast<TImage32>(c).Bitmap().SetResamplerClassName(StringValue(p));
        });
}
