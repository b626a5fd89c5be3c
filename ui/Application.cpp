#include "Application.h"

#include "ErrorDisplay.h"
#include "Form.h"
#include "OSError.h"

#include <ole2.h>

namespace {

TApplication applicationObject;

} // namespace

TApplication* const Application = &applicationObject;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    // The forms (and every component they own) go first, then the window and COM.
    while (!Components().empty())
        delete Components().back();
    mainForm_ = nullptr;
    if (handle_)
        DestroyWindow(handle_);
    if (comInitialized_)
        OleUninitialize();
}

void TApplication::Initialize()
{
    if (!comInitialized_) {
        const HRESULT result = OleInitialize(nullptr);  // a single-threaded apartment
        if (FAILED(result))
            RaiseOSError(static_cast<unsigned long>(result));
        comInitialized_ = true;
    }
    // The common controls are loaded with the first control window (see
    // CommonControls.h), after the tray icon is in place.
}

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    SetErrorDisplayTitle(title);
    if (handle_)
        SetWindowTextA(handle_, title.c_str());
}

void TApplication::FormCreated(TForm& form)
{
    form.AfterConstruction();
    form.HandleNeeded();
    if (!mainForm_)
        mainForm_ = &form;
}

void TApplication::FormDestroyed(TForm* form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

void TApplication::Run()
{
    terminated_ = false;
    if (showMainForm_ && mainForm_)
        GuardCallback([this] { mainForm_->Show(); });
    while (!terminated_) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            RaiseLastOSError();
        if (!got) {
            terminated_ = true;
            exitCode_ = static_cast<int>(message.wParam);
            break;
        }
        Dispatch(message);
    }
}

void TApplication::Terminate()
{
    // A menu that is open now (the tray icon's, say) would hold the thread in
    // its own loop, and the program would wait for the user to dismiss it.
    EndMenu();
    PostQuitMessage(0);
}

bool TApplication::Dispatch(MSG& message)
{
    if (message.message == WM_QUIT) {
        terminated_ = true;
        exitCode_ = static_cast<int>(message.wParam);
        return false;
    }
    // Keyboard navigation between a form's controls (Tab, arrows, Space on buttons).
    if (message.hwnd) {
        HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (top && dynamic_cast<TForm*>(TWinControl::FromHandle(top)) && IsDialogMessageW(top, &message))
            return true;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

void TApplication::ProcessMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        Dispatch(message);
}

void TApplication::ShowException(std::exception_ptr error)
{
    ::ShowException(error);
}

HWND TApplication::Handle()
{
    if (!handle_) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VelmoraApplication";
        RegisterClassExW(&windowClass);
        handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"VelmoraApplication", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!handle_)
            RaiseLastOSError();
        SetWindowTextA(handle_, title_.c_str());
    }
    return handle_;
}
