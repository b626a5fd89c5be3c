#pragma once
// Forms from text, for tests: a form read from a description given in the
// test, its components found by name, and the standard error display captured.

#include "base/ErrorDisplay.h"
#include "forms/Form.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TClassRegistry;

// The classes that the tests' descriptions may name: every class of the
// library, and what a test adds.
TClassRegistry& TestClasses();

// A plain TForm read from text whose top object may name any class
// ("object Form1: TForm1"); the form has no handlers and no fields.
std::unique_ptr<TForm> CreateFormFromText(std::string_view text);

// The component of that name and class; throws when there is none.
template <class T>
T& ComponentOf(TComponent& owner, const std::string& name)
{
    T* component = dynamic_cast<T*>(owner.FindComponent(name));
    if (!component)
        throw std::runtime_error("no component " + name + " of the expected class");
    return *component;
}

// The system class name of a window ("BUTTON", "STATIC", ...).
std::string WindowClassName(HWND window);
// The window's text through the wide functions, as UTF-8.
std::string WindowTextUtf8(HWND window);
// A window's rectangle in its parent's client area (the screen for a top-level one).
RECT RectInParent(HWND window);

// Captures the standard error display while it lives (the one made last
// takes what is shown).
class TErrorCapture {
public:
    TErrorCapture();
    ~TErrorCapture();
    TErrorCapture(const TErrorCapture&) = delete;
    TErrorCapture& operator=(const TErrorCapture&) = delete;

    struct TShown {
        std::string Caption;
        std::string Text;
    };
    const std::vector<TShown>& Shown() const { return shown_; }

private:
    static int WINAPI CapturingMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    static TErrorDisplayCalls CapturingCalls();
    static TErrorCapture* current_;

    std::vector<TShown> shown_;
    TErrorCapture* previous_;
    TReplacedCalls<TErrorDisplayCalls> replaced_;
};

// The message of the Exception that work throws, or "" when it throws none.
template <class Work>
std::string ErrorOf(Work&& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}
