#include "window/WinControl.h"

#include "Exception.h"
#include "base/ErrorDisplay.h"
#include "base/OSError.h"
#include "window/WindowObject.h"

#include <set>

// How a control and its window find each other: the window keeps the control
// (WindowObject.h), and the control's procedure handles the window's messages
// from its first.
//
// A window of our own class has the control's procedure as its class's and
// takes its control at WM_NCCREATE, from the creation parameters. A window of
// a system class (BUTTON, LISTBOX, ...) has the system's procedure, so it is
// subclassed: a creation hook attaches the control for the one CreateWindowExW
// call, before the window's first message, and the system's procedure stays
// underneath as the default.

namespace {

constexpr const wchar_t* kControlKind = L"VelmoraControl";

// The control whose system-class window CreateWindowExW is making right now:
// the creation hook attaches it to that window.
TWinControl* creatingControl = nullptr;

void RegisterOwnClass(const TCreateParams& params, WNDPROC windowProc)
{
    static std::set<std::wstring> registered;
    if (registered.count(params.ClassName))
        return;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = params.ClassStyle;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = params.ClassName.c_str();
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        RaiseLastOSError();
    registered.insert(params.ClassName);
}

}  // namespace

LRESULT CALLBACK TWinControl::CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Only the window that MakeWindow asked for: the system may make others
    // first (the thread's default IME window).
    const auto* creation = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    if (code == HCBT_CREATEWND && creatingControl && creation->lpcs->lpCreateParams == creatingControl) {
        TWinControl* control = creatingControl;
        creatingControl = nullptr;
        control->Subclass(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void TWinControl::MakeWindow(const TCreateParams& params, HMENU id)
{
    HHOOK hook = nullptr;
    if (params.OwnClass) {
        RegisterOwnClass(params, &TWinControl::WindowProc);
    } else {
        creatingControl = this;
        hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    }
    HWND window =
        CreateWindowExW(params.ExStyle, params.ClassName.c_str(), params.Caption.c_str(), params.Style, params.X,
                        params.Y, params.Width, params.Height, params.WndParent, id, GetModuleHandleW(nullptr), this);
    const DWORD error = GetLastError();
    if (hook)
        UnhookWindowsHookEx(hook);
    creatingControl = nullptr;
    if (!window) {
        handle_ = nullptr;
        if (error != ERROR_SUCCESS)
            RaiseOSError(error);
        throw Exception("Cannot create the window of " + Name());
    }
    if (!handle_)
        Subclass(window);  // no hook: attached late, after the creation messages
}

void TWinControl::Attach(HWND window)
{
    handle_ = window;
    SetWindowObject(window, kControlKind, this);
}

void TWinControl::Subclass(HWND window)
{
    Attach(window);
    defaultProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::WindowProc)));
}

void TWinControl::Detach()
{
    if (!handle_)
        return;
    RemoveWindowObject(handle_, kControlKind);
    if (defaultProc_)
        SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defaultProc_));
    defaultProc_ = nullptr;
    handle_ = nullptr;
}

TWinControl* TWinControl::FromHandle(HWND window)
{
    return static_cast<TWinControl*>(WindowObject(window, kControlKind));
}

LRESULT CALLBACK TWinControl::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TWinControl* control = FromHandle(window);
    if (!control && msg == WM_NCCREATE) {  // a window of our own class, made by MakeWindow
        control = static_cast<TWinControl*>(CreationObject(lParam));
        if (control)
            control->Attach(window);
    }
    if (!control)
        return DefWindowProcW(window, msg, wParam, lParam);
    TMessage message{msg, wParam, lParam, 0};
    bool failed = true;
    GuardCallback([&] {
        control->WndProc(message);
        failed = false;
    });
    if (failed && msg == WM_PAINT)
        ValidateRect(window, nullptr);  // or the failed paint comes back at once, forever
    if (msg == WM_NCDESTROY)
        control->Detach();
    return message.Result;
}
