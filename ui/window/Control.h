#pragma once
// TControl: what every visual component has, with or without a window of its
// own: its parent, position and size in the parent's client area, visibility,
// cursor, caption, font and colour. The controls with a window are
// TWinControl (WinControl.h). Also the message as a handler sees it and the
// enumerations of the controls' properties.

#include "base/Component.h"
#include "base/Events.h"
#include "base/Graphics.h"
#include "base/Handles.h"

#include <windows.h>

#include <string>

// A window message as a handler sees it; the answer to the sender is Result.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

enum TCursor { crDefault, crArrow, crHandPoint, crIBeam, crHourGlass, crCross, crNo, crSizeAll };

// Where a control keeps itself in its parent's client area. Only alBottom and
// alNone are used: the status bar keeps to the bottom edge.
enum TAlign { alNone, alBottom };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Moves the control into another parent (or none); a control that has a
    // window moves it along.
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    virtual int Width() const { return width_; }
    virtual int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, Width(), Height()); }
    void SetTop(int top) { SetBounds(left_, top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(left_, top_, width, Height()); }
    void SetHeight(int height) { SetBounds(left_, top_, Width(), height); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode mode);

    // The caption. Caption()/SetCaption() take ANSI text in the system code
    // page (paths, file names) and hand it to the window through the A
    // functions; Caption() gives back exactly the bytes last set. The form
    // description's captions are UTF-8 (SetCaptionUtf8) and reach the window
    // through the wide functions, whatever the code page.
    std::string Caption() const { return captionAnsi_; }
    void SetCaption(const std::string& ansiText);
    void SetCaptionUtf8(const std::string& utf8Text);
    const std::wstring& WideCaption() const { return captionWide_; }
    void SetWideCaption(const std::wstring& text);
    // True when the caption was last set as wide (or UTF-8) text: a window
    // shows it through the wide functions, ANSI text through the A ones.
    bool CaptionIsWide() const { return captionIsWide_; }

    // The font the control draws with: its parent's while ParentFont is true.
    const TFont& Font() const;
    // The control's own font, for changing it; from then on ParentFont is false.
    TFont& OwnFont();
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // A solid brush of Color: the system's own for a system colour, else one
    // of the control's, made when first asked for.
    HBRUSH Brush() const;

    // Scales position, size and font by multiplier / divider (a form designed
    // at one resolution shown at another).
    virtual void ScaleBy(int multiplier, int divider);

protected:
    // Hooks for the windowed controls: called after the stored value changed.
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    // The caption changed; CaptionIsWide tells how it was set.
    virtual void TextChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged() {}
    virtual void BiDiModeChanged() {}

    // The parent's client area changed size: aligned controls follow.
    void AlignToParent();

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

private:
    friend class TWinControl;

    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    TCursor cursor_ = crDefault;
    TAlign align_ = alNone;
    TBiDiMode biDiMode_ = bdLeftToRight;
    std::string captionAnsi_;
    std::wstring captionWide_;
    bool captionIsWide_ = false;
    TFont font_;
    bool parentFont_ = true;
    TColor color_ = clBtnFace;
    mutable TOwnedBrush brush_;  // never a system colour's: those brushes are shared
};
