#pragma once
// TWinControl: a control with a system window of its own. The window is made
// when it is first needed (Handle()), as a child of the parent's.
//
// A control class describes its window in CreateParams, takes the messages of
// its own window in HandleMessage, and takes the notifications that its window
// sends to the parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, ...) in
// HandleNotification: the parent hands each one to the control that sent it.
// MessageRouting.cpp writes down the whole order in which a message goes.
//
// The files: WinControl.cpp (the window's life and the settings forwarded to
// it), MessageRouting.cpp, TabOrder.cpp, and WindowBinding.cpp (how a control
// and its window find each other).

#include "window/Control.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What a windowed control asks the system for when its window is made.
struct TCreateParams {
    std::wstring ClassName;        // a system class (L"BUTTON") or one of ours
    bool OwnClass = false;         // ours: registered on first use, DefWindowProc as the default
    UINT ClassStyle = CS_DBLCLKS;  // for our own classes
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    std::wstring Caption;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The control's window, made now if it does not exist yet (the parent's
    // first; making a window makes the windows of all its child controls).
    // HandleAllocated tells whether it exists, without making it.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    // Destroys the window (and those of the child controls); the control
    // keeps its settings and makes a new window when next asked.
    void DestroyHandle();

    // The control whose window this is, or null.
    static TWinControl* FromHandle(HWND window);

    // A control that has a window takes it along into the new parent's.
    void SetParent(TWinControl* parent) override;

    // The child controls, in the order they were added.
    const std::vector<TControl*>& Controls() const { return controls_; }

    // Tab order: children with a tab stop are visited in increasing TabOrder;
    // the windows stand in that order. -1 (the default) comes after the others.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int tabOrder);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

    bool Focused() const;
    void SetFocus();
    void Invalidate();

    // Sends a message straight through this control's window procedure.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The client area's size.
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;

    void ScaleBy(int multiplier, int divider) override;

protected:
    // Describes the window to make. The base fills a visible child window at
    // the control's bounds under the parent's window, with the caption, the
    // tab stop and the disabled state; derived classes set the class name and
    // add their styles.
    virtual void CreateParams(TCreateParams& params);
    // Runs once the window exists (font already set): send the settings that
    // the window holds itself (check state, texts, ...).
    virtual void HandleCreated() {}
    // Runs just before the window goes away: read back what only the window knew.
    virtual void HandleDestroying() {}

    // The control's own handling of a message of its window. Return true when
    // handled (the answer is in message.Result); false passes it on to the
    // standard handling and then the window class's own procedure.
    virtual bool HandleMessage(TMessage& message);
    // A notification from this control's window that its parent received:
    // WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM,
    // WM_COMPAREITEM, WM_CTLCOLOR*, WM_HSCROLL, WM_VSCROLL, WM_PARENTNOTIFY
    // from a child excluded. message is as the parent got it. Return true
    // when handled; false lets the parent's default handling answer.
    virtual bool HandleNotification(TMessage& message);
    // The answer to WM_CTLCOLOR* for a control that shows its parent's
    // background: its font's colour on the parent's colour and brush.
    void AnswerColorOnParentBackground(TMessage& message) const;

    // The window class's own procedure (DefWindowProc for our own classes).
    void DefaultHandler(TMessage& message);

    // The message map: a handler for a message number takes that message over
    // completely; every other message goes on as usual.
    using TMessageHandler = std::function<void(TMessage&)>;
    void MapMessage(UINT msg, TMessageHandler handler);
    template <class TClass>
    void MapMessage(UINT msg, void (TClass::*handler)(TMessage&))
    {
        TClass* self = static_cast<TClass*>(this);
        MapMessage(msg, [self, handler](TMessage& message) { (self->*handler)(message); });
    }

    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void BiDiModeChanged() override;

    // Whether the control hands its font to its window (the status bar keeps the system's).
    virtual bool SendsFont() const { return true; }

    // The window if it exists, without making it.
    HWND ExistingHandle() const { return handle_; }
    // Aligned children follow the client area's size.
    void RealignChildren();

private:
    friend class TControl;

    // The whole handling of one message, in the order that
    // MessageRouting.cpp writes down: message map, HandleMessage, the
    // standard handling, the sending child's HandleNotification, then
    // DefaultHandler.
    void WndProc(TMessage& message);
    bool HandleStandardMessage(TMessage& message);
    bool HandOnNotification(TMessage& message);

    void CreateHandle();
    void AddControl(TControl* control);
    void RemoveControl(TControl* control);
    // The windowed children, by tab order; those without one last.
    std::vector<TWinControl*> ChildrenInTabOrder() const;
    void ArrangeTabOrder();

    // The binding of the control to its window (WindowBinding.cpp).
    // Makes the window, attached to this control before its first message:
    // our own class at WM_NCCREATE, a system class by the creation hook.
    void MakeWindow(const TCreateParams& params, HMENU id);
    void Attach(HWND window);
    // Attaches a window of a system class and puts WindowProc over its own.
    void Subclass(HWND window);
    void Detach();
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
    WNDPROC defaultProc_ = nullptr;  // a system class's own procedure, under ours
    bool creating_ = false;
    bool ownClass_ = false;
    std::vector<TControl*> controls_;
    std::map<UINT, TMessageHandler> messageMap_;
    int tabOrder_ = -1;
    bool tabStop_ = false;
    int nextChildId_ = 100;
    int controlId_ = 0;
};
