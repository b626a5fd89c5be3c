#pragma once
// TApplication: the program's application object. It initialises COM for the
// GUI thread, holds the title, creates the forms and runs the message loop
// until the application is terminated. The program makes it as a local of
// its entry point: when that returns, the application's destructor destroys
// the forms (and all they own) and then uninitialises COM, in that order.

#include "base/Component.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

class TForm;
class TUtilityWindow;

class TApplication : public TComponent {
public:
    // The new object is the program's application object (Application) while
    // it lives; the one it replaced is again when it goes.
    TApplication();
    ~TApplication() override;

    // COM for this thread as a single-threaded apartment (OLE included),
    // undone when the application object goes; the common controls.
    void Initialize();

    // The title: the caption of the standard error display.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);

    // Creates a form of class F owned by the application: reference holds
    // the allocated instance before its constructor runs (and is cleared if
    // the constructor fails, the error going on to the caller); then OnCreate
    // runs, the form's window is made, and the first form created becomes
    // the main form.
    template <class F>
    void CreateForm(F*& reference)
    {
        void* memory = ::operator new(sizeof(F));
        reference = static_cast<F*>(memory);
        F* form = nullptr;
        try {
            form = new (memory) F(this);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        FormCreated(*form);
    }

    TForm* MainForm() const { return mainForm_; }
    // Whether Run shows the main form when it starts (true unless set).
    bool ShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool show) { showMainForm_ = show; }

    // The message loop, until the quit message arrives.
    void Run();
    // Posts the quit message (exit code 0); the loop ends when it takes it.
    void Terminate();
    // True once Run has taken the quit message.
    bool Terminated() const { return terminated_; }
    // The exit code of the quit message that Run took last.
    int ExitCode() const { return exitCode_; }

    // Handles every message waiting now, then returns. A quit message stops
    // it and stays for Run, with its exit code (DispatchPendingMessages).
    void ProcessMessages();

    // The standard error display for an error.
    void ShowException(std::exception_ptr error);

    // The application's hidden top-level window, captioned with the title and
    // made when first asked for: the window that the tray menu is tied to and
    // that is made the foreground window while that menu is open. It outlives
    // the forms.
    HWND Handle();

protected:
    // The main form's accepted close ends the program: the application
    // terminates, and the form is left as it is (not hidden first). Any
    // other form hides.
    bool OwnedFormClosed(TComponent& form) override;
    void OwnedComponentDestroyed(TComponent& component) override;

private:
    void FormCreated(TForm& form);

    std::string title_;
    TForm* mainForm_ = nullptr;
    const TComponent* mainFormComponent_ = nullptr;  // the same object, for comparing while it is destroyed
    bool showMainForm_ = true;
    bool terminated_ = false;
    int exitCode_ = 0;
    bool comInitialized_ = false;
    TApplication* previous_ = nullptr;
    std::unique_ptr<TUtilityWindow> window_;
};

// The program's application object while one lives, or nullptr.
extern TApplication* Application;
