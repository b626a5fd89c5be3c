/*
 * Builds forms from description text, reads windows back in a form that tests can compare, and
 * diverts the error display into a TErrorCapture. The replaced message box is a plain function
 * without an object, so it finds its capture through the static current_.
 */
#include "FormTestSupport.h"

#include "base/ErrorDisplay.h"
#include "base/Graphics.h"
#include "base/TextConversion.h"
#include "forms/ClassRegistry.h"
#include "forms/FormClass.h"

TClassRegistry& TestClasses()
{
    // Built on the first call and then shared, so a class that one test adds stays registered for
    // later ones.
    static TClassRegistry classes = [] {
        TClassRegistry registry;
        RegisterStandardClasses(registry);
        return registry;
    }();
    return classes;
}

std::unique_ptr<TForm> CreateFormFromText(std::string_view text)
{
    // The description names its class on its first object line; a plain form reads it.
    std::string className = "TForm";
    try {
        className = ParseFormText(text).ClassName;
    } catch (const TFormTextError&) {
        // ReadDescriptionText reports it.
    }
    const TFormClass<TForm> formClass(className);
    auto form = std::make_unique<TForm>(nullptr);
    form->ReadDescriptionText(formClass, TestClasses(), text);
    return form;
}

std::string WindowClassName(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string WindowTextUtf8(HWND window)
{
    // The extra place takes the terminator that GetWindowTextW writes; for "OK" the buffer holds 3
    // and is cut back to 2.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return WideToUtf8(text);
}

RECT RectInParent(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    // GetParent also returns the owner of a popup, hence the WS_CHILD check.
    if (HWND parent = GetParent(window); parent && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TErrorCapture* TErrorCapture::current_ = nullptr;

int WINAPI TErrorCapture::CapturingMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    current_->shown_.push_back(TShown{caption, text});
    // Answers at once as if OK were pressed, so no box blocks the test.
    return IDOK;
}

TErrorDisplayCalls TErrorCapture::CapturingCalls()
{
    TErrorDisplayCalls calls;
    calls.MessageBoxA = CapturingMessageBox;
    return calls;
}

TErrorCapture::TErrorCapture() : previous_(current_), replaced_(CapturingCalls())
{
    current_ = this;
}

TErrorCapture::~TErrorCapture()
{
    // Captures must end in the reverse order of their making, or current_ would return to one
    // already gone.
    current_ = previous_;
}
