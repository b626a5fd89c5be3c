#pragma once
// The system calls that the Windows file replacement makes (FileReplace_win.cpp),
// through PlatformCalls (PlatformCalls.h). The defaults are the system's own;
// tests put their stand-ins in place to reach the answers that a real file
// system rarely gives.

#include "PlatformCalls.h"

#include <windows.h>

struct TFileReplaceCalls {
    DWORD(WINAPI* GetFileAttributesA)(LPCSTR name) = ::GetFileAttributesA;
    BOOL(WINAPI* SetFileAttributesA)(LPCSTR name, DWORD attributes) = ::SetFileAttributesA;
    HANDLE(WINAPI* CreateFileA)
    (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
     HANDLE templateFile) = ::CreateFileA;
    BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) = ::ReadFile;
    BOOL(WINAPI* WriteFile)
    (HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) = ::WriteFile;
    BOOL(WINAPI* SetFilePointerEx)
    (HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) = ::SetFilePointerEx;
    BOOL(WINAPI* SetEndOfFile)(HANDLE file) = ::SetEndOfFile;
    BOOL(WINAPI* FlushFileBuffers)(HANDLE file) = ::FlushFileBuffers;
    BOOL(WINAPI* CloseHandle)(HANDLE object) = ::CloseHandle;
    BOOL(WINAPI* ReplaceFileA)
    (LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude, LPVOID reserved) = ::ReplaceFileA;
    BOOL(WINAPI* MoveFileExA)(LPCSTR from, LPCSTR to, DWORD flags) = ::MoveFileExA;
    BOOL(WINAPI* DeleteFileA)(LPCSTR name) = ::DeleteFileA;
    DWORD(WINAPI* GetFinalPathNameByHandleW)
    (HANDLE file, LPWSTR path, DWORD size, DWORD flags) = ::GetFinalPathNameByHandleW;
    BOOL(WINAPI* GetFileInformationByHandle)
    (HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) = ::GetFileInformationByHandle;
    // The pause before a step that another program refused for a moment is tried again.
    VOID(WINAPI* Sleep)(DWORD milliseconds) = ::Sleep;
};
