/*
 * Turns a thrown exception into text and shows it in a task-modal box: ShowException picks the
 * message, ShowErrorMessage punctuates and displays it.
 */
#include "base/ErrorDisplay.h"

#include "Exception.h"
#include "base/ApplicationTitle.h"

#include <windows.h>

#include <new>
#include <utility>

std::string ErrorDisplayText(const std::string& message)
{
    // Compared unsigned, bytes from 0x80 up also gain a period; "Stop!" stays unchanged, as '!'
    // (0x21) sorts below '.' (0x2E).
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void ShowErrorMessage(const std::string& message)
{
    const std::string text = ErrorDisplayText(message);
    const TErrorDisplayCalls& calls = PlatformCalls<TErrorDisplayCalls>();
    calls.MessageBoxA(calls.GetActiveWindow(), text.c_str(), ApplicationTitle().c_str(),
                      MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void ShowException(std::exception_ptr error)
{
    try {
        // bad_alloc derives from std::exception, so its handler must come first.
        std::rethrow_exception(std::move(error));
    } catch (const std::bad_alloc&) {
        ShowErrorMessage("Out of memory");
    } catch (const std::exception& e) {  // Exception included
        ShowErrorMessage(e.what());
    } catch (...) {
        ShowErrorMessage("");
    }
}
