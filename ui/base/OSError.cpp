/*
 * Throws system error codes as exceptions carrying the system's message.
 */
#include "base/OSError.h"

#include "SystemError.h"

#include <windows.h>

void RaiseLastOSError()
{
    RaiseOSError(GetLastError());
}

void RaiseOSError(unsigned long code)
{
    throw Exception(SystemErrorMessage(code));
}
