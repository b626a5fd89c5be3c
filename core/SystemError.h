#pragma once
// The system's own words for an error code (FormatMessage on Windows,
// strerror elsewhere), without a trailing line break.

#include <string>

std::string SystemErrorMessage(unsigned long code);
