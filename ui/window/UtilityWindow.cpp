#include "window/UtilityWindow.h"

#include "base/ErrorDisplay.h"
#include "base/OSError.h"

namespace {

constexpr wchar_t kClassName[] = L"VelmoraUtilityWindow";

void RegisterUtilityClass(WNDPROC windowProc)
{
    static const bool registered = [windowProc] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassExW(&windowClass))
            RaiseLastOSError();
        return true;
    }();
    (void)registered;
}

}  // namespace

TUtilityWindow::TUtilityWindow(THandler handler) : handler_(std::move(handler))
{
    RegisterUtilityClass(&WindowProc);
    // Never shown: a pop-up of zero size, kept off the taskbar by WS_EX_TOOLWINDOW.
    handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!handle_)
        RaiseLastOSError();
}

TUtilityWindow::~TUtilityWindow()
{
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);  // no message reaches a half-destroyed owner
    DestroyWindow(handle_);
}

LRESULT CALLBACK TUtilityWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TUtilityWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TUtilityWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    bool handled = false;
    if (self && self->handler_)
        GuardCallback([&] { handled = self->handler_(message, wParam, lParam, result); });
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}
