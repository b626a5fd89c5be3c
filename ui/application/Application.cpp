#include "application/Application.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorDisplay.h"
#include "base/OSError.h"
#include "forms/Form.h"
#include "window/MessageDispatch.h"
#include "window/UtilityWindow.h"

#include <ole2.h>

#include <utility>

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr), previous_(Application)
{
    Application = this;
}

TApplication::~TApplication()
{
    // The forms (and every component they own) go first, then the window and COM.
    while (!Components().empty())
        delete Components().back();
    window_.reset();
    if (comInitialized_)
        OleUninitialize();
    if (Application == this)
        Application = previous_;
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
    SetApplicationTitle(title);
    if (window_)
        SetWindowTextA(window_->Handle(), title.c_str());
}

void TApplication::FormCreated(TForm& form)
{
    form.AfterConstruction();
    form.Handle();
    if (!mainForm_) {
        mainForm_ = &form;
        mainFormComponent_ = &form;
    }
}

bool TApplication::OwnedFormClosed(TComponent& form)
{
    if (&form != mainFormComponent_)
        return false;
    Terminate();
    return true;
}

void TApplication::OwnedComponentDestroyed(TComponent& component)
{
    if (&component == mainFormComponent_) {
        mainForm_ = nullptr;
        mainFormComponent_ = nullptr;
    }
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
        DispatchQueuedMessage(message);
    }
}

void TApplication::Terminate()
{
    // A menu that is open now (the tray icon's, say) would hold the thread in
    // its own loop, and the program would wait for the user to dismiss it.
    EndMenu();
    PostQuitMessage(0);
}

void TApplication::ProcessMessages()
{
    DispatchPendingMessages();
}

void TApplication::ShowException(std::exception_ptr error)
{
    ::ShowException(std::move(error));
}

HWND TApplication::Handle()
{
    if (!window_) {
        window_ = std::make_unique<TUtilityWindow>(nullptr);
        SetWindowTextA(window_->Handle(), title_.c_str());
    }
    return window_->Handle();
}
