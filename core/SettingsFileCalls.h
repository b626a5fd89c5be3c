#pragma once
// The C library call through which the save writes the settings file, made
// through PlatformCalls (PlatformCalls.h). The default is the library's own;
// tests put a stand-in in place to make a write stop short.

#include "PlatformCalls.h"

#include <cstddef>
#include <cstdio>

struct TSettingsFileCalls {
    std::size_t (*Write)(const void* data, std::size_t size, std::size_t count, std::FILE* file) = std::fwrite;
};
