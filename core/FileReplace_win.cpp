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

namespace {

// What the user may have set on the settings file that a save keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string MoveIntoPlace(const std::string& source, const std::string& target)
{
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return SystemErrorMessage(GetLastError());
}

// ReplaceFileA's answers that call for the plain move instead: the old file
// went meanwhile, the volume does not support the replacement, or the old
// file is gone and the new one still stands under its own name.
bool MoveInstead(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

} // namespace

std::string ReplaceInOneStep(const std::string& source, const std::string& target)
{
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return MoveIntoPlace(source, target);  // the first save: nothing to keep
    // A read-only settings file is the user's wish to keep it: never replace it
    // (Windows refuses the move by itself; Wine does not).
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return SystemErrorMessage(ERROR_ACCESS_DENIED);
    // ReplaceFileA gives the new file the old one's attributes and security
    // descriptor on Windows; Wine's keeps neither, so the attributes are also
    // set on the new file beforehand.
    if (attributes & kKeptAttributes)
        SetFileAttributesA(source.c_str(), attributes & kKeptAttributes);
    if (ReplaceFileA(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return {};
    const DWORD error = GetLastError();
    return MoveInstead(error) ? MoveIntoPlace(source, target) : SystemErrorMessage(error);
}

std::string TemporaryNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(GetCurrentProcessId()) + ".tmp";
}
