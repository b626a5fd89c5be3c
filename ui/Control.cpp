/*
 * Keeps the position, text, font, colours and parent of a control in fields and mirrors them into
 * a Win32 window once there is one. The setters store a value and call a hook such as
 * BoundsChanged; TWinControl's hooks leave the window alone while handle_ is null, so properties
 * can be set before it exists. Handle() makes windows on demand, the parent's first and then its
 * children's. WndProc offers a message to the message map, to HandleMessage, to its own cases and
 * to the child that sent it, and passes what is left to the default procedure.
 */
#include "Control.h"

#include "CommonControls.h"
#include "OSError.h"
#include "TextConversion.h"

#include <algorithm>
#include <climits>

namespace {

// crDefault gives nullptr; WndProc tests for it first and leaves that cursor to the default
// procedure.
LPCSTR CursorResource(TCursor cursor)
{
    switch (cursor) {
    case crArrow: return IDC_ARROW;
    case crHandPoint: return IDC_HAND;
    case crIBeam: return IDC_IBEAM;
    case crHourGlass: return IDC_WAIT;
    case crCross: return IDC_CROSS;
    case crNo: return IDC_NO;
    case crSizeAll: return IDC_SIZEALL;
    case crDefault: break;
    }
    return nullptr;
}

// The child window that sent a notification to parent (WM_COMMAND, WM_NOTIFY,
// WM_DRAWITEM, ...), or nullptr for any other message and for menus.
HWND NotificationSender(const TMessage& message, HWND parent)
{
    switch (message.Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // LParam is zero when a WM_COMMAND comes from a menu or accelerator, or a scroll message
        // from the window's own scroll bar, so these give nullptr too.
        return reinterpret_cast<HWND>(message.LParam);
    case WM_NOTIFY:
        return reinterpret_cast<const NMHDR*>(message.LParam)->hwndFrom;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
        if (item->CtlType != ODT_MENU)
            return item->hwndItem;
        return nullptr;
    }
    case WM_MEASUREITEM: {
        const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(message.LParam);
        // This message carries only a control id and no window handle, so the lookup depends on
        // ids being distinct among the children of one parent; CreateHandle hands them out from
        // the parent's counter.
        if (item->CtlType != ODT_MENU)
            return GetDlgItem(parent, static_cast<int>(item->CtlID));
        return nullptr;
    }
    case WM_DELETEITEM:
        return reinterpret_cast<const DELETEITEMSTRUCT*>(message.LParam)->hwndItem;
    case WM_COMPAREITEM:
        return reinterpret_cast<const COMPAREITEMSTRUCT*>(message.LParam)->hwndItem;
    default:
        return nullptr;
    }
}

// The three right-to-left modes differ in how much they mirror: all of it, all but the right
// alignment, or the reading order alone.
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

} // namespace

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    // Every change made through the reference that OwnFont() returns arrives here, so callers need
    // not report it themselves.
    font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl()
{
    // The callback captures this, so it is cut before the rest of the control is taken down.
    font_.OnChange = nullptr;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = nullptr;
    // System colour brushes come from GetSysColorBrush and belong to Windows; only those made by
    // CreateSolidBrush are deleted.
    if (brush_ && !IsSystemColor(color_))
        DeleteObject(brush_);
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
    // Alignment and an inherited font both depend on the parent, so they are worked out again
    // after parent_ has changed.
    AlignToParent();
    if (parentFont_)
        FontChanged();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Leaving early when nothing changes also ends the chain in which a resize realigns children,
    // which set their bounds and realign their own.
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

// Both encodings are kept. The flag given to TextChanged says which one was the source, so the
// window gets that text and not the converted copy.
void TControl::SetCaption(const std::string& ansiText)
{
    captionAnsi_ = ansiText;
    captionWide_ = AnsiToWide(ansiText);
    TextChanged(false);
}

void TControl::SetCaptionUtf8(const std::string& utf8Text)
{
    SetWideCaption(Utf8ToWide(utf8Text));
}

void TControl::SetWideCaption(const std::wstring& text)
{
    captionWide_ = text;
    // Characters that the ANSI code page lacks are lost in this copy but stay intact in
    // captionWide_.
    captionAnsi_ = WideToAnsi(text);
    TextChanged(true);
}

// The parent may inherit its font as well, so the call climbs until it meets a control with a font
// of its own or one without a parent.
const TFont& TControl::Font() const
{
    if (parentFont_ && parent_)
        return parent_->Font();
    return font_;
}

// Calling this ends the inheritance, even if the caller changes nothing. The inherited font is
// copied first, so setting just the size afterwards keeps the parent's face and colour.
TFont& TControl::OwnFont()
{
    if (parentFont_) {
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

void TControl::FontChanged() {}

void TControl::SetColor(TColor color)
{
    if (color == color_)
        return;
    // This has to come before color_ is replaced, because the old colour tells whether the brush
    // is ours to delete.
    if (brush_ && !IsSystemColor(color_))
        DeleteObject(brush_);
    brush_ = nullptr;
    color_ = color;
    ColorChanged();
}

// The brush is made on first use and kept until the colour changes; it stays the control's, so
// callers must not delete it. For a system colour the low byte is the index: a value ending in $0F
// gives index 15, COLOR_BTNFACE.
HBRUSH TControl::Brush() const
{
    if (!brush_) {
        if (IsSystemColor(color_))
            brush_ = GetSysColorBrush(static_cast<int>(static_cast<std::uint32_t>(color_) & 0xFFu));
        else
            brush_ = CreateSolidBrush(ColorToRGB(color_));
    }
    return brush_;
}

// MulDiv rounds to the nearest integer: going from 96 to 120, a width of 75 becomes 93.75 and so
// 94. An inherited font is left alone here, since it is scaled where it is owned. A zero divider
// is ignored.
void TControl::ScaleBy(int multiplier, int divider)
{
    if (divider == 0 || multiplier == divider)
        return;
    SetBounds(MulDiv(left_, multiplier, divider), MulDiv(top_, multiplier, divider),
              MulDiv(width_, multiplier, divider), MulDiv(height_, multiplier, divider));
    if (!parentFont_)
        font_.SetHeight(MulDiv(font_.Height(), multiplier, divider));
}

// Only alBottom moves a control. With a client area 300 high and a control 20 high, the top
// becomes 280, the left 0 and the width that of the client area.
void TControl::AlignToParent()
{
    if (align_ == alBottom && parent_) {
        const int clientHeight = parent_->ClientHeight();
        SetBounds(0, clientHeight - height_, parent_->ClientWidth(), height_);
    }
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    // Mapped handlers go first, so that the messages DestroyWindow sends no longer reach them.
    messageMap_.clear();
    DestroyHandle();
    // The children are not deleted, as their owner does that. Clearing parent_ keeps their
    // destructors from calling RemoveControl on an object that is gone.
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
        // Making the parent's window normally makes this one too, and going on would then create a
        // second.
        Parent()->Handle();
        if (handle_)
            return;
    }
    // Code that runs during creation may ask for Handle() while handle_ is still null; without
    // this check it would start creating the window again.
    if (creating_)
        throw Exception("The window of " + Name() + " is asked for while it is being made");
    creating_ = true;
    // The destructor clears the flag even when a step below throws, so a later attempt is
    // possible.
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
        // The id is given once and kept, so a window that is destroyed and made again has the same
        // id.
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
    // Some children may have had their windows already and were skipped above, so the order is set
    // for all of them at the end.
    ArrangeTabOrder();
}

// Describes a child window from the current fields. Later changes to visibility, enabling or the
// tab stop are applied by their own setters and hooks.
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
    // DestroyWindow sends messages back to this control, and handle_ may be cleared while they are
    // handled, hence the copy.
    HWND window = handle_;
    DestroyWindow(window);
    if (handle_ == window)
        Detach();  // the window was gone already
}

void TWinControl::WndProc(TMessage& message)
{
    const auto mapped = messageMap_.find(message.Msg);
    if (mapped != messageMap_.end()) {
        // A mapped handler replaces all the handling below, so it has to set the result itself and
        // call DefaultHandler if it wants the normal behaviour.
        mapped->second(message);
        return;
    }
    if (HandleMessage(message))
        return;

    switch (message.Msg) {
    case WM_SETCURSOR:
        // WParam is the window under the pointer and the low word of LParam the hit-test code, so
        // child windows and borders keep their own cursors. TRUE stops further processing.
        if (Cursor() != crDefault && reinterpret_cast<HWND>(message.WParam) == handle_ &&
            LOWORD(message.LParam) == HTCLIENT) {
            ::SetCursor(LoadCursorA(nullptr, CursorResource(Cursor())));
            message.Result = TRUE;
            return;
        }
        break;
    case WM_SIZE:
        RealignChildren();
        break;
    case WM_GETFONT:
        if (ownClass_) {  // our own windows draw with the control's font
            message.Result = reinterpret_cast<LRESULT>(Font().Handle());
            return;
        }
        break;
    case WM_SETFONT:
        if (ownClass_) {
            // A nonzero LParam asks for a redraw. There is no font to store, since the window
            // draws with the one that Font() gives.
            if (message.LParam)
                Invalidate();
            message.Result = 0;
            return;
        }
        break;
    case WM_DESTROY:
        HandleDestroying();
        break;
    default:
        break;
    }
    // Controls report to their parent's window, so the message is handed back to the child it
    // concerns. Senders that are not a TWinControl, and children that return false, fall through
    // to the default procedure.
    if (HWND sender = NotificationSender(message, handle_); sender && sender != handle_) {
        TWinControl* child = FromHandle(sender);
        if (child && child->HandleNotification(message))
            return;
    }
    DefaultHandler(message);
}

void TWinControl::DefaultHandler(TMessage& message)
{
    // defaultProc_ is used when there is one; otherwise the message goes to DefWindowProcW.
    message.Result = CallWindowProcW(defaultProc_ ? defaultProc_ : DefWindowProcW, handle_, message.Msg,
                                     message.WParam, message.LParam);
}

bool TWinControl::HandleMessage(TMessage&)
{
    return false;
}

bool TWinControl::HandleNotification(TMessage&)
{
    return false;
}

// Answers a WM_CTLCOLOR message: WParam is the device context, and the returned brush fills the
// background. The text colour is the control's own and the background the parent's, so the control
// blends in.
void TWinControl::AnswerColorOnParentBackground(TMessage& message) const
{
    const TControl& background = Parent() ? static_cast<const TControl&>(*Parent()) : *this;
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SetTextColor(dc, ColorToRGB(Font().Color()));
    SetBkColor(dc, ColorToRGB(background.Color()));
    message.Result = reinterpret_cast<LRESULT>(background.Brush());
}

// One handler is kept per message; a second replaces the first, and an empty one removes it.
void TWinControl::MapMessage(UINT msg, TMessageHandler handler)
{
    if (handler)
        messageMap_[msg] = std::move(handler);
    else
        messageMap_.erase(msg);
}

LRESULT TWinControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The window is made first if need be. WndProc is then called directly, without going through
    // the message queue.
    Handle();
    TMessage message{msg, wParam, lParam, 0};
    WndProc(message);
    return message.Result;
}

void TWinControl::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    // A window cannot follow to a parent that has none yet, so it is destroyed here and made again
    // with the new parent's. If the new parent has a window, an existing one is moved over and
    // keeps its state.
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

void TWinControl::SetTabOrder(int tabOrder)
{
    tabOrder_ = tabOrder < 0 ? -1 : tabOrder;
    if (Parent() && Parent()->HandleAllocated())
        Parent()->ArrangeTabOrder();
}

void TWinControl::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    if (handle_) {
        LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
        // Dialog navigation reads WS_TABSTOP from the window itself, so the field alone would have
        // no effect once the window exists.
        style = tabStop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(handle_, GWL_STYLE, style);
    }
}

// Tab orders 2, -1 and 0 give the sequence 0, 2, -1. The sort is stable, so equal values keep the
// order in which they were added.
std::vector<TWinControl*> TWinControl::ChildrenInTabOrder() const
{
    std::vector<TWinControl*> children;
    for (TControl* control : controls_)
        if (auto* child = dynamic_cast<TWinControl*>(control))
            children.push_back(child);
    // Those without a tab order (-1) come last, in the order they were added.
    std::stable_sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
        return (a->tabOrder_ < 0 ? INT_MAX : a->tabOrder_) < (b->tabOrder_ < 0 ? INT_MAX : b->tabOrder_);
    });
    return children;
}

void TWinControl::ArrangeTabOrder()
{
    // The dialog navigation follows the window order: put the windows in tab order.
    HWND previous = HWND_TOP;
    for (TWinControl* child : ChildrenInTabOrder()) {
        if (!child->handle_)
            continue;
        // Each window is placed directly behind the previous one, starting from the top, so the
        // z-order ends up as the tab order.
        SetWindowPos(child->handle_, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = child->handle_;
    }
}

void TWinControl::RealignChildren()
{
    for (TControl* control : controls_)
        control->AlignToParent();
}

bool TWinControl::Focused() const
{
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

// Without a window the full width stands in for the client width, borders included.
int TWinControl::ClientWidth() const
{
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
    // The loop runs over a copy, so a change to controls_ during scaling cannot invalidate it.
    for (TControl* control : std::vector<TControl*>(controls_))
        control->ScaleBy(multiplier, divider);
}

void TWinControl::BoundsChanged()
{
    if (handle_)
        SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    // Needed for a control without a window, which gets no WM_SIZE. When one does arrive, the
    // second pass finds the bounds unchanged and does nothing.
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

void TWinControl::TextChanged(bool wide)
{
    if (!handle_)
        return;
    if (wide)
        SetWindowTextW(handle_, WideCaption().c_str());
    else
        SetWindowTextA(handle_, Caption().c_str());
}

void TWinControl::FontChanged()
{
    if (handle_ && SendsFont())
        SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
    // The change travels down through the children that inherit their font and stops at each one
    // that has its own.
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
    // All three bits are cleared before the new ones are set; otherwise going from bdRightToLeft
    // to bdRightToLeftReadingOnly would leave the right alignment and the left scroll bar behind.
    exStyle &= ~static_cast<LONG_PTR>(WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR);
    exStyle |= BiDiExStyle(BiDiMode());
    SetWindowLongPtrW(handle_, GWL_EXSTYLE, exStyle);
    Invalidate();
}
