#pragma once
// Colours and fonts of the visual components.

#include "base/Handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A colour: an RGB value (0x00BBGGRR), or a system colour (the system colour
// index with the top byte set), which follows the user's colour scheme.
using TColor = std::int32_t;

constexpr TColor SystemColor(int index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(index));
}
constexpr bool IsSystemColor(TColor color)
{
    return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u;
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);

// The RGB value of a colour, system colours looked up now.
COLORREF ColorToRGB(TColor color);

// The colour identifiers that a form description may use (clBtnFace, ...):
// false when the name is none of them.
bool IdentToColor(const std::string& name, TColor& color);

// Font styles: a set of these bits.
using TFontStyles = unsigned;
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font description and the GDI font made from it. Height is the character
// height in pixels, negative as in LOGFONT (-13: characters 13 pixels high).
// Name is UTF-8.
class TFont {
public:
    TFont();
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    // Copies the description (not the GDI font) and reports a change.
    void Assign(const TFont& source);

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    // The size in points at the screen's resolution (Height from it and back).
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Charset() const { return charset_; }
    void SetCharset(int charset);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);

    // The GDI font, made when first asked for. A font replaced after a change
    // stays alive as long as this object, so that windows still holding it
    // never draw with a deleted font.
    HFONT Handle() const;

    // Runs after every change.
    std::function<void()> OnChange;

private:
    void Changed();

    std::string name_;
    int height_;
    TColor color_;
    int charset_;
    TFontStyles style_;
    mutable HFONT handle_ = nullptr;  // handed out: own_, or the stock GUI font when none could be made
    mutable TOwnedFont own_;
    mutable std::vector<TOwnedFont> retired_;
};

// The screen's resolution in pixels per inch.
int ScreenPixelsPerInch();
