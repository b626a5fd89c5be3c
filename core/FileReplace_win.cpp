#include "FileReplace.h"
#include "SystemError.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

void ClearFileError()
{
    errno = 0;
    SetLastError(0);
}

std::string LastFileErrorText()
{
    if (DWORD code = GetLastError())
        return SystemErrorMessage(code);
    return errno ? std::string(std::strerror(errno)) + "." : std::string();
}

std::string FlushToDisk(std::FILE* file)
{
    SetLastError(0);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return FlushFileBuffers(handle) ? std::string() : SystemErrorMessage(GetLastError());
}

std::string ReplaceInOneStep(const std::string& source, const std::string& target)
{
    // A read-only settings file is the user's wish to keep it: never replace it
    // (Windows refuses this move by itself; Wine does not).
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return SystemErrorMessage(ERROR_ACCESS_DENIED);
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return SystemErrorMessage(GetLastError());
}

std::string TemporaryNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(GetCurrentProcessId()) + ".tmp";
}
