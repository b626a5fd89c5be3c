#pragma once
// TCommonDialog: the base of the non-visual dialog components. A dialog is run
// with Execute, which shows it modally and reports whether the user confirmed.

#include "base/Component.h"

#include <windows.h>

class TClassRegistry;

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}

    // Runs the dialog owned by the calling thread's active window.
    virtual bool Execute();
    // Runs the dialog owned by parentWnd. Every dialog that is run this way
    // supplies it; the base only raises an Exception, so a dialog that does
    // not supply it (and hides it behind its own Execute()) is never run so.
    virtual bool Execute(HWND parentWnd);
};

// Declares TCommonDialog in the class registry, as the base of the dialogs
// that a form description may name; it is never created by name.
void RegisterCommonDialogClass(TClassRegistry& registry);
