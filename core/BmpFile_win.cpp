#include "BmpFile.h"
#include "SystemError.h"

#include <windows.h>

#include <algorithm>

namespace {
HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
}

TBmpFile::TBmpFile(const std::string& path) : path_(path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Exception(CannotOpenFileMessage(path, SystemErrorMessage(GetLastError())));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        throw Exception(CannotOpenFileMessage(path, SystemErrorMessage(code)));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

TBmpFile::~TBmpFile()
{
    CloseHandle(AsHandle(handle_));
}

std::size_t TBmpFile::ReadAt(std::uint64_t offset, void* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        // A read at an offset of its own, so that the bands' threads share the handle.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        if (!ReadFile(AsHandle(handle_), static_cast<char*>(into) + done, chunk, &got, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            throw Exception("Cannot read file \"" + path_ + "\". " + SystemErrorMessage(code));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
