/*
 * Keeps a control and its window in step. The methods ending in Changed pass a new setting on only
 * while handle_ is set; without a window the stored value waits until CreateHandle reads it.
 * Creation goes from the parent down through the children, and a destroyed window can be built
 * again from the same settings.
 */
#include "window/WinControl.h"

#include "base/OSError.h"
#include "window/CommonControls.h"

// A windowed control's window: made when first needed, after its parent's,
// described by CreateParams; the control's stored settings forwarded to it
// while it exists; its children and their sizes.

namespace {

DWORD BiDiExStyle(TBiDiMode mode)
{
    switch (mode) {
    case bdRightToLeft: return WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR;
    case bdRightToLeftNoAlign: return WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;
    case bdRightToLeftReadingOnly: return WS_EX_RTLREADING;
    case bdLeftToRight: break;
    }
    return 0;
}

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TControl(owner)
{
}

TWinControl::~TWinControl()
{
    // Mapped handlers may belong to a derived class whose part is already destroyed, so they must
    // go before DestroyHandle sends the last messages.
    messageMap_.clear();
    DestroyHandle();
    // The children are not deleted, only cut loose, so none keeps a pointer to a dead parent.
    for (TControl* control : controls_)
        control->parent_ = nullptr;
    controls_.clear();
}

HWND TWinControl::Handle()
{
    if (!handle_)
        CreateHandle();
    return handle_;
}

void TWinControl::CreateHandle()
{
    // A child's window is made by its parent's, which makes all of them.
    if (Parent() && !Parent()->HandleAllocated()) {
        Parent()->Handle();
        if (handle_)
            return;
    }
    // Until the window is attached handle_ is null, so a Handle() call from CreateParams would
    // start a second creation and recurse without end.
    if (creating_)
        throw Exception("The window of " + Name() + " is asked for while it is being made");
    creating_ = true;
    // Clears the flag on a throw too, so a failed creation can be tried again.
    struct TCreatingReset {
        bool& flag;
        ~TCreatingReset() { flag = false; }
    } reset{creating_};

    LoadCommonControls();
    TCreateParams params;
    CreateParams(params);
    ownClass_ = params.OwnClass;
    HMENU id = nullptr;
    if (params.Style & WS_CHILD) {
        // The first child gets 100, the next 101. The number is kept, so a window made again has
        // the same id.
        if (controlId_ == 0 && Parent())
            controlId_ = Parent()->nextChildId_++;
        id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId_));
    }

    MakeWindow(params, id);

    if (SendsFont())
        SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
    HandleCreated();

    for (TWinControl* child : ChildrenInTabOrder())
        if (!child->handle_)
            child->CreateHandle();
    ArrangeTabOrder();
}

void TWinControl::CreateParams(TCreateParams& params)
{
    if (!Parent())
        throw Exception(Name() + " has no parent window");
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (Visible())
        params.Style |= WS_VISIBLE;
    if (tabStop_)
        params.Style |= WS_TABSTOP;
    if (!Enabled())
        params.Style |= WS_DISABLED;
    params.ExStyle = BiDiExStyle(BiDiMode());
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    params.WndParent = Parent()->Handle();
    params.Caption = WideCaption();
}

void TWinControl::DestroyHandle()
{
    if (!handle_)
        return;
    // A normal DestroyWindow brings WM_NCDESTROY, where WindowProc calls Detach and nulls handle_;
    // the copy shows afterwards whether that happened.
    HWND window = handle_;
    DestroyWindow(window);
    if (handle_ == window)
        Detach();  // the window was gone already
}

void TWinControl::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    // A window can move only to a parent that has one. Otherwise it is destroyed here and made
    // again with the new parent's.
    if (handle_ && !(parent && parent->HandleAllocated()))
        DestroyHandle();
    TControl::SetParent(parent);
    if (parent && parent->HandleAllocated()) {
        if (handle_)
            ::SetParent(handle_, parent->handle_);
        else
            CreateHandle();
        parent->ArrangeTabOrder();
    }
}

void TWinControl::AddControl(TControl* control)
{
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void TWinControl::RealignChildren()
{
    for (TControl* control : controls_)
        control->AlignToParent();
}

bool TWinControl::Focused() const
{
    // Counts this window alone: focus in a child control gives false.
    return handle_ && GetFocus() == handle_;
}

void TWinControl::SetFocus()
{
    ::SetFocus(Handle());
}

void TWinControl::Invalidate()
{
    if (handle_)
        InvalidateRect(handle_, nullptr, TRUE);
}

int TWinControl::ClientWidth() const
{
    // Without a window there is no client area to measure, so the control's full width stands in.
    if (handle_) {
        RECT client;
        GetClientRect(handle_, &client);
        return client.right - client.left;
    }
    return width_;
}

int TWinControl::ClientHeight() const
{
    if (handle_) {
        RECT client;
        GetClientRect(handle_, &client);
        return client.bottom - client.top;
    }
    return height_;
}

void TWinControl::ScaleBy(int multiplier, int divider)
{
    TControl::ScaleBy(multiplier, divider);
    // Loops over a copy, so a child list changed during scaling cannot break the iteration.
    for (TControl* control : std::vector<TControl*>(controls_))
        control->ScaleBy(multiplier, divider);
}

void TWinControl::BoundsChanged()
{
    // A new size also brings WM_SIZE, which realigns the children; the call below serves a control
    // without a window as well.
    if (handle_)
        SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    RealignChildren();
}

void TWinControl::VisibleChanged()
{
    // SW_SHOWNA shows the window without activating it.
    if (handle_)
        ShowWindow(handle_, Visible() ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::EnabledChanged()
{
    if (handle_)
        EnableWindow(handle_, Enabled());
}

void TWinControl::TextChanged()
{
    if (!handle_)
        return;
    if (CaptionIsWide())
        SetWindowTextW(handle_, WideCaption().c_str());
    else
        SetWindowTextA(handle_, Caption().c_str());
}

void TWinControl::FontChanged()
{
    if (handle_ && SendsFont())
        SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
    // A child with its own font stops the change there, and its children are not told either.
    for (TControl* control : controls_)
        if (control->ParentFont())
            control->FontChanged();
}

void TWinControl::ColorChanged()
{
    Invalidate();
}

void TWinControl::BiDiModeChanged()
{
    if (!handle_)
        return;
    LONG_PTR exStyle = GetWindowLongPtrW(handle_, GWL_EXSTYLE);
    // Clears all three bits first: going from bdRightToLeft to bdRightToLeftNoAlign must drop
    // WS_EX_RIGHT, which adding bits alone would leave set.
    exStyle &= ~static_cast<LONG_PTR>(WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR);
    exStyle |= BiDiExStyle(BiDiMode());
    SetWindowLongPtrW(handle_, GWL_EXSTYLE, exStyle);
    Invalidate();
}
