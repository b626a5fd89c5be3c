/*
 * Turns an errno value into strerror's text plus a full stop.
 */
#include "SystemError.h"

#include <cstring>

std::string SystemErrorMessage(unsigned long code)
{
    return std::string(std::strerror(static_cast<int>(code))) + ".";
}
