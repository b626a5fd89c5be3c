// Linked into every GoogleTest program that the test bench runs. Under Wine a
// stack overflow ends only the thread it happens on: the program lives on in
// its other threads, and ends later with exit code 0, or never. This ends the
// whole program at the overflow, with the exception's code as its exit code.
#include <windows.h>

namespace {

LONG CALLBACK EndProgramAtStackOverflow(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
        TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Before main, and before every other handler.
[[maybe_unused]] const PVOID overflowHandler = AddVectoredExceptionHandler(1, EndProgramAtStackOverflow);

}  // namespace
