/*
 * Resolves colour values to RGB and keeps a font description together with the GDI font made from
 * it. Setters that alter the description end in Changed, which drops the current handle and runs
 * OnChange. The next call to Handle builds a font from the fields as they then stand, so several
 * changes in a row cost one creation.
 */
#include "base/Graphics.h"

#include "base/TextConversion.h"

#include <cwchar>
#include <utility>

namespace {

constexpr const char* kDefaultFontName = "Tahoma";
constexpr int kDefaultFontHeight = -11;

}  // namespace

COLORREF ColorToRGB(TColor color)
{
    const auto bits = static_cast<std::uint32_t>(color);
    if (IsSystemColor(color))
        return GetSysColor(static_cast<int>(bits & 0xFFu));
    // clBtnFace is 0xFF00000F: its top byte marks a system colour and its low byte, 15, is the
    // index looked up. Other values just lose their top byte.
    return bits & 0x00FFFFFFu;
}

bool IdentToColor(const std::string& name, TColor& color)
{
    static const std::pair<const char*, TColor> kColors[] = {
        {"clBlack", clBlack},         {"clWhite", clWhite},
        {"clBtnFace", clBtnFace},     {"clBtnText", clBtnText},
        {"clWindow", clWindow},       {"clWindowText", clWindowText},
        {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
        {"clGrayText", clGrayText},   {"clInfoBk", clInfoBk},
        {"clInfoText", clInfoText},
    };
    for (const auto& [ident, value] : kColors)
        if (name == ident) {
            color = value;
            return true;
        }
    return false;
}

TFont::TFont()
    : name_(kDefaultFontName), height_(kDefaultFontHeight), color_(clWindowText), charset_(DEFAULT_CHARSET), style_(0)
{
}

void TFont::Assign(const TFont& source)
{
    // Fields are copied directly, not through the setters, so OnChange runs once for the whole
    // description, even when nothing differs.
    name_ = source.name_;
    height_ = source.height_;
    color_ = source.color_;
    charset_ = source.charset_;
    style_ = source.style_;
    Changed();
}

void TFont::SetName(const std::string& name)
{
    if (name != name_) {
        name_ = name;
        Changed();
    }
}

void TFont::SetHeight(int height)
{
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

int TFont::Size() const
{
    return -MulDiv(height_, 72, ScreenPixelsPerInch());
}

void TFont::SetSize(int points)
{
    // At 96 pixels per inch, 8 points gives MulDiv(8, 96, 72) = 11, stored as -11; Size turns -11
    // back into 8.
    SetHeight(-MulDiv(points, ScreenPixelsPerInch(), 72));
}

void TFont::SetColor(TColor color)
{
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TFont::SetCharset(int charset)
{
    if (charset != charset_) {
        charset_ = charset;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles style)
{
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

HFONT TFont::Handle() const
{
    if (!handle_) {
        LOGFONTW font = {};
        font.lfHeight = height_;
        font.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
        font.lfItalic = (style_ & fsItalic) ? TRUE : FALSE;
        font.lfUnderline = (style_ & fsUnderline) ? TRUE : FALSE;
        font.lfStrikeOut = (style_ & fsStrikeOut) ? TRUE : FALSE;
        font.lfCharSet = static_cast<BYTE>(charset_);
        font.lfOutPrecision = OUT_DEFAULT_PRECIS;
        font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        font.lfQuality = DEFAULT_QUALITY;
        font.lfPitchAndFamily = DEFAULT_PITCH;
        const std::wstring face = Utf8ToWide(name_);
        // Copies at most 31 units; the zeroed structure supplies the terminator when a longer name
        // is cut.
        wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        own_.Reset(CreateFontIndirectW(&font));
        // The stock font stays out of own_, so it is not deleted or retired.
        handle_ = own_ ? own_.Get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    return handle_;
}

void TFont::Changed()
{
    if (own_)
        retired_.push_back(std::move(own_));
    // Cleared before OnChange runs, so a handler that calls Handle gets the new font.
    handle_ = nullptr;
    if (OnChange)
        OnChange();
}

int ScreenPixelsPerInch()
{
    const TScreenDC screen(GetDC(nullptr));
    const int dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}
