/*
 * Stores a control's properties and reports changes through virtual hooks, which run after the new
 * value is stored so that they can read it. Parent and child are linked both ways: SetParent and
 * the destructor keep parent_ and the parent's list in step. Font and alignment depend on the
 * parent, so a change of parent renews both.
 */
#include "window/Control.h"
#include "window/WinControl.h"

#include "base/TextConversion.h"

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl()
{
    // Cleared first, so that no font change can call into a control being destroyed.
    font_.OnChange = nullptr;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = nullptr;
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_)
        parent_->AddControl(this);
    AlignToParent();
    if (parentFont_)
        FontChanged();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
}

void TControl::SetVisible(bool visible)
{
    if (visible != visible_) {
        visible_ = visible;
        VisibleChanged();
    }
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled != enabled_) {
        enabled_ = enabled;
        EnabledChanged();
    }
}

void TControl::SetAlign(TAlign align)
{
    align_ = align;
    AlignToParent();
}

void TControl::SetBiDiMode(TBiDiMode mode)
{
    if (mode != biDiMode_) {
        biDiMode_ = mode;
        BiDiModeChanged();
    }
}

void TControl::SetCaption(const std::string& ansiText)
{
    captionAnsi_ = ansiText;
    captionWide_ = AnsiToWide(ansiText);
    captionIsWide_ = false;
    TextChanged();
}

void TControl::SetCaptionUtf8(const std::string& utf8Text)
{
    SetWideCaption(Utf8ToWide(utf8Text));
}

void TControl::SetWideCaption(const std::wstring& text)
{
    captionWide_ = text;
    captionAnsi_ = WideToAnsi(text);
    captionIsWide_ = true;
    TextChanged();
}

const TFont& TControl::Font() const
{
    // Goes up the chain to the first control with its own font or without a parent.
    if (parentFont_ && parent_)
        return parent_->Font();
    return font_;
}

TFont& TControl::OwnFont()
{
    if (parentFont_) {
        // Starting from the inherited font means that changing one attribute keeps the others as
        // shown.
        if (parent_)
            font_.Assign(parent_->Font());
        parentFont_ = false;
    }
    return font_;
}

void TControl::SetParentFont(bool parentFont)
{
    if (parentFont != parentFont_) {
        parentFont_ = parentFont;
        FontChanged();
    }
}

void TControl::FontChanged()
{
}

void TControl::SetColor(TColor color)
{
    if (color == color_)
        return;
    // The cached brush has the old colour; Brush makes the next one when asked.
    brush_.Reset();
    color_ = color;
    ColorChanged();
}

HBRUSH TControl::Brush() const
{
    // The low byte is the system colour's index, such as 15 for $0F; the shared brush is not
    // stored in brush_, which would delete it.
    if (IsSystemColor(color_))
        return GetSysColorBrush(static_cast<int>(static_cast<std::uint32_t>(color_) & 0xFFu));
    if (!brush_)
        brush_.Reset(CreateSolidBrush(ColorToRGB(color_)));
    return brush_.Get();
}

void TControl::ScaleBy(int multiplier, int divider)
{
    if (divider == 0 || multiplier == divider)
        return;
    // MulDiv rounds to the nearest: 75 at 120/96 is 93.75 and becomes 94.
    SetBounds(MulDiv(left_, multiplier, divider), MulDiv(top_, multiplier, divider),
              MulDiv(width_, multiplier, divider), MulDiv(height_, multiplier, divider));
    if (!parentFont_)
        font_.SetHeight(MulDiv(font_.Height(), multiplier, divider));
}

void TControl::AlignToParent()
{
    // In a client area 300 high, a control 20 high gets top 280 and the full width.
    if (align_ == alBottom && parent_) {
        const int clientHeight = parent_->ClientHeight();
        SetBounds(0, clientHeight - height_, parent_->ClientWidth(), height_);
    }
}
