#include "forms/Form.h"

// A form's size and place: the client size it keeps, the frame its styles
// add, the place it is restored to while minimised, and scaling.

SIZE TForm::FrameSize() const
{
    RECT rect = {0, 0, 0, 0};
    AdjustWindowRectEx(&rect, WindowStyle(), FALSE, WindowExStyle());
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void TForm::UpdateWindowStyle()
{
    if (!HandleAllocated())
        return;
    HWND window = Handle();
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WindowStyle()));
    const DWORD exStyle = WindowExStyle();
    SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle & ~static_cast<DWORD>(WS_EX_TOPMOST)));
    SetWindowPos(window, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ApplyClientSize();
}

void TForm::ApplyClientSize()
{
    if (HandleAllocated()) {
        const SIZE frame = FrameSize();
        SetWindowPos(Handle(), nullptr, 0, 0, clientWidth_ + frame.cx, clientHeight_ + frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RealignChildren();
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    UpdateWindowStyle();
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    borderIcons_ = icons;
    UpdateWindowStyle();
}

void TForm::SetFormStyle(TFormStyle style)
{
    formStyle_ = style;
    UpdateWindowStyle();
}

bool TForm::Minimised() const
{
    return HandleAllocated() && IsIconic(ExistingHandle());
}

// The window's rectangle, or the one it is restored to while it is minimised.
RECT TForm::NormalRect() const
{
    RECT rect{};
    if (Minimised()) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(ExistingHandle(), &placement);
        rect = placement.rcNormalPosition;
    } else {
        GetWindowRect(ExistingHandle(), &rect);
    }
    return rect;
}

int TForm::Width() const
{
    if (HandleAllocated()) {
        const RECT rect = NormalRect();
        return rect.right - rect.left;
    }
    return clientWidth_ + FrameSize().cx;
}

int TForm::Height() const
{
    if (HandleAllocated()) {
        const RECT rect = NormalRect();
        return rect.bottom - rect.top;
    }
    return clientHeight_ + FrameSize().cy;
}

int TForm::ClientWidth() const
{
    return HandleAllocated() && !Minimised() ? TWinControl::ClientWidth() : clientWidth_;
}

int TForm::ClientHeight() const
{
    return HandleAllocated() && !Minimised() ? TWinControl::ClientHeight() : clientHeight_;
}

void TForm::SetClientWidth(int width)
{
    clientWidth_ = width;
    ApplyClientSize();
}

void TForm::SetClientHeight(int height)
{
    clientHeight_ = height;
    ApplyClientSize();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    const SIZE frame = FrameSize();
    const POINT previous{left_, top_};
    left_ = left;
    top_ = top;
    clientWidth_ = width - frame.cx;
    clientHeight_ = height - frame.cy;
    if (Minimised())
        MoveNormalPlace(left_ - previous.x, top_ - previous.y);
    else
        BoundsChanged();
}

// A minimised window keeps its place and size for the restore. The system
// keeps that place in workspace coordinates (Wine in screen coordinates), so
// it is moved by the form's own move rather than set from Left and Top.
void TForm::MoveNormalPlace(int dx, int dy)
{
    HWND window = Handle();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    const SIZE frame = FrameSize();
    RECT& normal = placement.rcNormalPosition;
    OffsetRect(&normal, dx, dy);
    normal.right = normal.left + clientWidth_ + frame.cx;
    normal.bottom = normal.top + clientHeight_ + frame.cy;
    placement.flags = 0;
    placement.showCmd = IsWindowVisible(window) ? SW_SHOWMINNOACTIVE : SW_HIDE;
    SetWindowPlacement(window, &placement);
    RealignChildren();
}

void TForm::BoundsChanged()
{
    if (HandleAllocated()) {
        const SIZE frame = FrameSize();
        SetWindowPos(Handle(), nullptr, left_, top_, clientWidth_ + frame.cx, clientHeight_ + frame.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RealignChildren();
}

void TForm::ScaleBy(int multiplier, int divider)
{
    if (divider == 0 || multiplier == divider)
        return;
    // The designed position stays; the client area, the font and every control scale.
    clientWidth_ = MulDiv(clientWidth_, multiplier, divider);
    clientHeight_ = MulDiv(clientHeight_, multiplier, divider);
    OwnFont().SetHeight(MulDiv(Font().Height(), multiplier, divider));
    for (TControl* control : std::vector<TControl*>(Controls()))
        control->ScaleBy(multiplier, divider);
    ApplyClientSize();
}
