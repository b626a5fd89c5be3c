/*
 * Lets FormatMessage allocate the text, copies it into a string, frees it and trims the tail.
 */
#include "SystemError.h"

#include <windows.h>

std::string SystemErrorMessage(unsigned long code)
{
    // Stays null when FormatMessage fails, which LocalFree accepts.
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "System error " + std::to_string(code) + ".";
    LocalFree(text);
    // System texts end in a line break, often after a space.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}
