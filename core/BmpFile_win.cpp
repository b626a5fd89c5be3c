#include "BmpFile.h"
#include "Exception.h"
#include "SystemError.h"

#include <windows.h>

#include <algorithm>

namespace {
HANDLE AsHandle(std::intptr_t handle)
{
    // BmpFile.h keeps the handle as an integer, so that it needs no <windows.h>.
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void ThrowReadError(const std::string& path, DWORD code)
{
    throw Exception("Cannot read file \"" + path + "\". " + SystemErrorMessage(code));
}
}  // namespace

TBmpFile::TBmpFile(const std::string& path) : path_(path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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
    cursors_[0].Handle = handle_;
}

TBmpFile::~TBmpFile()
{
    for (const TCursor& cursor : cursors_)
        if (cursor.Handle != -1)
            CloseHandle(AsHandle(cursor.Handle));
}

// A read at an offset of its own (OVERLAPPED) would let the threads share
// one handle, but under Wine each such read costs a round trip to the server,
// about three times the copy of its 64 KiB; a plain read from the handle's
// position costs none.
TBmpFile::TCursor* TBmpFile::TakeCursor()
{
    for (;;) {
        for (TCursor& cursor : cursors_) {
            if (cursor.Busy.exchange(true, std::memory_order_acquire))
                continue;
            if (cursor.Handle == -1) {
                // The same file, even if its name now leads to another one.
                HANDLE again = ReOpenFile(AsHandle(handle_), GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
                if (again == INVALID_HANDLE_VALUE) {
                    const DWORD code = GetLastError();
                    cursor.Busy.store(false, std::memory_order_release);
                    ThrowReadError(path_, code);
                }
                cursor.Handle = reinterpret_cast<std::intptr_t>(again);
                cursor.Position = 0;
            }
            return &cursor;
        }
        SwitchToThread();  // more readers at once than cursors: rare
    }
}

std::size_t TBmpFile::ReadAt(std::uint64_t offset, void* into, std::size_t count)
{
    TCursor& cursor = *TakeCursor();
    struct TGiveBack {
        TCursor& Cursor;
        ~TGiveBack() { Cursor.Busy.store(false, std::memory_order_release); }
    } giveBack{cursor};

    HANDLE file = AsHandle(cursor.Handle);
    std::size_t done = 0;
    while (done < count) {
        if (cursor.Position != offset + done) {
            LARGE_INTEGER to{};
            to.QuadPart = static_cast<LONGLONG>(offset + done);
            if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN))
                ThrowReadError(path_, GetLastError());
            cursor.Position = offset + done;
        }
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, static_cast<char*>(into) + done, chunk, &got, nullptr)) {
            const DWORD code = GetLastError();
            cursor.Position = UINT64_MAX;  // not known after a failed read
            if (code == ERROR_HANDLE_EOF)
                break;
            ThrowReadError(path_, code);
        }
        cursor.Position += got;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
