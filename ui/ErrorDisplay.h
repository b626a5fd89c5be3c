#pragma once
// The standard error display: a modal message box captioned with the
// application's title, showing the error's message (with a period appended
// when its last character sorts above the period), the error icon and one OK
// button. Every Win32 callback runs its work through GuardCallback, so that no
// exception ever crosses into the system.

#include <exception>
#include <functional>
#include <string>

// The title that captions the display (the application sets it).
void SetErrorDisplayTitle(const std::string& title);
const std::string& ErrorDisplayTitle();

// The message as the display shows it: a period appended when the last
// character sorts above '.'.
std::string ErrorDisplayText(const std::string& message);

// Shows the message box for an error message (ANSI text).
void ShowErrorMessage(const std::string& message);

// Shows whatever the exception holds: an Exception's or std::exception's
// message, and an empty text for any other thrown value.
void ShowException(std::exception_ptr error);

// Tests replace the modal box by a sink that receives caption and text; an
// empty sink restores the box.
using TErrorDisplaySink = std::function<void(const std::string& caption, const std::string& text)>;
void SetErrorDisplaySink(TErrorDisplaySink sink);

// Runs work; an exception escaping it goes to the standard error display.
template <class Work>
void GuardCallback(Work&& work) noexcept
{
    try {
        work();
    } catch (...) {
        ShowException(std::current_exception());
    }
}
