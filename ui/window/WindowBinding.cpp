#include "window/WinControl.h"

#include "Exception.h"
#include "base/ErrorDisplay.h"
#include "base/OSError.h"

#include <set>

// How a control and its window find each other: the window carries the
// control in a window property, and its procedure is the control's, put in
// place before the window's first message.

namespace {

constexpr const wchar_t* kControlProperty = L"VelmoraControl";

// The control whose window CreateWindowExW is making right now: the creation
// hook attaches it to the first window made, before that window's first
// message, so the control sees every message of its window.
TWinControl* creatingControl = nullptr;

void RegisterOwnClass(const TCreateParams& params)
{
    static std::set<std::wstring> registered;
    if (registered.count(params.ClassName))
        return;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = params.ClassStyle;
    windowClass.lpfnWndProc = DefWindowProcW;  // the control's procedure is put over it at creation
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
    // Only the window that CreateHandle asked for: the system may make others
    // first (the thread's default IME window).
    const auto* creation = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    if (code == HCBT_CREATEWND && creatingControl && creation->lpcs->lpCreateParams == creatingControl) {
        TWinControl* control = creatingControl;
        creatingControl = nullptr;
        control->Attach(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void TWinControl::MakeWindow(const TCreateParams& params, HMENU id)
{
    if (params.OwnClass)
        RegisterOwnClass(params);
    creatingControl = this;
    HHOOK hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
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
        Attach(window);  // no hook: attached late, after the creation messages
}

void TWinControl::Attach(HWND window)
{
    handle_ = window;
    SetPropW(window, kControlProperty, this);
    defaultProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::WindowProc)));
}

void TWinControl::Detach()
{
    if (!handle_)
        return;
    RemovePropW(handle_, kControlProperty);
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defaultProc_));
    handle_ = nullptr;
}

TWinControl* TWinControl::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    return static_cast<TWinControl*>(GetPropW(window, kControlProperty));
}

LRESULT CALLBACK TWinControl::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TWinControl* control = FromHandle(window);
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
