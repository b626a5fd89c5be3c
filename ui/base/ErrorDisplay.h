#pragma once
// The standard error display: a modal message box captioned with the
// application's title (ApplicationTitle.h), showing the error's message (with
// a period appended when its last character sorts above the period), the
// error icon and one OK button. Every Win32 callback runs its work through GuardCallback, so that no
// exception ever crosses into the system.

#include "PlatformCalls.h"

#include <windows.h>

#include <exception>
#include <string>

// The message as the display shows it: a period appended when the last
// character sorts above '.'.
std::string ErrorDisplayText(const std::string& message);

// Shows the message box for an error message (ANSI text).
void ShowErrorMessage(const std::string& message);

// Shows whatever the exception holds: an Exception's or std::exception's
// message, and an empty text for any other thrown value.
void ShowException(std::exception_ptr error);

// The system calls that show the display, through PlatformCalls (tests take
// caption and text in place of the modal box).
struct TErrorDisplayCalls {
    int(WINAPI* MessageBoxA)(HWND owner, LPCSTR text, LPCSTR caption, UINT type) = ::MessageBoxA;
    HWND(WINAPI* GetActiveWindow)() = ::GetActiveWindow;
};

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
