/*
 * Paints a box in layers, from the outside in: background, outer bevel, inner bevel, then the
 * caption in the space left. The setters and the text and font hooks end by invalidating the
 * window, and Paint reads the fields afresh, so nothing drawn is kept between paints.
 */
#include "controls/Panel.h"

#include "forms/ClassRegistry.h"

namespace {

// Gives the DrawEdge flag for one ring of the bevel; 0, for bvNone, makes Paint skip that ring,
// which leaves its space to the caption.
UINT EdgeOf(TBevelCut bevel, bool outer)
{
    switch (bevel) {
    case bvLowered: return outer ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
    case bvRaised: return outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
    case bvNone: break;
    }
    return 0;
}

}  // namespace

TPanel::TPanel(TComponent* owner) : TCustomControl(owner)
{
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    bevelOuter_ = bevel;
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel)
{
    bevelInner_ = bevel;
    Invalidate();
}

void TPanel::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = L"VelmoraPanel";
    params.OwnClass = true;
    // Bevels and caption depend on the size, so a change of width or height repaints the whole
    // client area.
    params.ClassStyle = CS_HREDRAW | CS_VREDRAW;
    // Keeps FillRect from painting over child windows.
    params.Style |= WS_CLIPCHILDREN;
}

void TPanel::Paint(HDC dc)
{
    RECT rect;
    GetClientRect(Handle(), &rect);
    FillRect(dc, &rect, Brush());
    // BF_ADJUST shrinks rect by the edge drawn, so the inner bevel and the caption fall inside it:
    // a client area of 185 x 41 leaves 183 x 39 after the outer one.
    if (const UINT outer = EdgeOf(bevelOuter_, true))
        DrawEdge(dc, &rect, outer, BF_RECT | BF_ADJUST);
    if (const UINT inner = EdgeOf(bevelInner_, false))
        DrawEdge(dc, &rect, inner, BF_RECT | BF_ADJUST);
    const std::wstring& text = WideCaption();
    if (text.empty())
        return;
    InflateRect(&rect, -1, 0);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS;
    format |= alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
    HGDIOBJ previous = SelectObject(dc, Font().Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font().Color()));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SelectObject(dc, previous);
}

void TPanel::TextChanged()
{
    TWinControl::TextChanged();
    Invalidate();
}

void TPanel::FontChanged()
{
    TWinControl::FontChanged();
    Invalidate();
}

void RegisterPanelClass(TClassRegistry& registry)
{
    const TEnumTable<TBevelCut> bevels = {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}};
    registry.Add<TPanel>("TPanel", "TWinControl")
        .Enum("Alignment", &TPanel::SetAlignment,
              {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}})
        .Enum("BevelOuter", &TPanel::SetBevelOuter, bevels)
        .Enum("BevelInner", &TPanel::SetBevelInner, bevels);
}
