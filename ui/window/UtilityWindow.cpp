/*
 * Gives each object a window of one shared class and passes that window's messages to the object's
 * handler. The two find each other through a link set at WM_NCCREATE; it goes in the destructor or
 * at WM_NCDESTROY, whichever comes first, and from then on messages get the default handling.
 */
#include "window/UtilityWindow.h"

#include "base/ErrorDisplay.h"
#include "base/OSError.h"
#include "window/WindowObject.h"

namespace {

constexpr wchar_t kClassName[] = L"VelmoraUtilityWindow";
constexpr const wchar_t* kUtilityKind = L"VelmoraUtility";

void RegisterUtilityClass(WNDPROC windowProc)
{
    // Runs on the first call only; if it throws, the next call tries again.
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
    // The handler already gets messages during CreateWindowExW, while handle_ is still null.
    RegisterUtilityClass(&WindowProc);
    // Never shown: a pop-up of zero size, kept off the taskbar by WS_EX_TOOLWINDOW.
    handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!handle_)
        RaiseLastOSError();
}

TUtilityWindow::~TUtilityWindow()
{
    RemoveWindowObject(handle_, kUtilityKind);  // no message reaches a half-destroyed owner
    DestroyWindow(handle_);
}

LRESULT CALLBACK TUtilityWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowObject(window, kUtilityKind, CreationObject(lParam));
    // Looked up before the link is removed, so the handler still sees WM_NCDESTROY when the window
    // goes before its object.
    auto* self = static_cast<TUtilityWindow*>(WindowObject(window, kUtilityKind));
    if (message == WM_NCDESTROY)
        RemoveWindowObject(window, kUtilityKind);
    LRESULT result = 0;
    // Stays false if the handler throws, so the default handling answers.
    bool handled = false;
    if (self && self->handler_)
        GuardCallback([&] { handled = self->handler_(message, wParam, lParam, result); });
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}
