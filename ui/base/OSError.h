#pragma once
// Platform failures become an Exception with the system's own message.

#include "Exception.h"

// Throws an Exception with the message of the calling thread's last error.
[[noreturn]] void RaiseLastOSError();
// Throws an Exception with the message of the given system error code.
[[noreturn]] void RaiseOSError(unsigned long code);
