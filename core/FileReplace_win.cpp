#include "FileReplace_win.h"
#include "FileReplace.h"
#include "SystemError.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

namespace {

const TFileReplaceCalls& Calls()
{
    return PlatformCalls<TFileReplaceCalls>();
}

}  // namespace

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

bool Exists(const std::string& path)
{
    return Calls().GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string LastError()
{
    return SystemErrorMessage(GetLastError());
}

std::string MoveIntoPlace(const std::string& source, const std::string& target)
{
    if (Calls().MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return LastError();
}

// ReplaceFileA's answers that call for the plain move instead: the old file
// went meanwhile, or the volume does not support the replacement.
bool MoveInstead(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The answers that mean another program has the file open in a way that
// forbids replacing it (it did not share deletion).
bool HeldAgainstReplacing(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// ERROR_SUCCESS when target can be opened for deletion beside every other
// program's handles, else why not (a sharing violation when one holds it).
DWORD OpenForDeletion(const std::string& target)
{
    HANDLE file = Calls().CreateFileA(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    Calls().CloseHandle(file);
    return ERROR_SUCCESS;
}

class THandle {
public:
    explicit THandle(HANDLE handle) : handle_(handle) {}
    ~THandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            Calls().CloseHandle(handle_);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // Closes now; false when the system reports a failure.
    bool Close()
    {
        const bool closed = Calls().CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

bool Seek(HANDLE file, LONGLONG offset)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return Calls().SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != FALSE;
}

// Reads up to size bytes from the file's start; false on a failed read.
bool ReadFromStart(HANDLE file, std::string& bytes, DWORD size)
{
    bytes.assign(size, '\0');
    DWORD total = 0;
    if (!Seek(file, 0))
        return false;
    while (total < size) {
        DWORD read = 0;
        if (!Calls().ReadFile(file, bytes.data() + total, size - total, &read, nullptr))
            return false;
        if (read == 0)
            break;
        total += read;
    }
    bytes.resize(total);
    return true;
}

// Writes all bytes from the file's start; false when the system refused
// part of them.
bool WriteFromStart(HANDLE file, const std::string& bytes)
{
    if (!Seek(file, 0))
        return false;
    DWORD total = 0;
    while (total < bytes.size()) {
        DWORD written = 0;
        if (!Calls().WriteFile(file, bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        total += written;
    }
    return true;
}

bool SetLength(HANDLE file, LONGLONG length)
{
    return Seek(file, length) && Calls().SetEndOfFile(file);
}

// The save where another program holds the file open and lets others read
// and write it: the new bytes go over the old ones, then the file ends after
// them. It is not truncated first, so a file of the new length needs no new
// space and cannot be left cut short by a full disk; a write that fails for
// any other reason puts the old bytes back.
std::string WriteInPlace(const std::string& source, const std::string& target)
{
    std::string content;
    {
        THandle file(Calls().CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER length{};
        if (!file || !GetFileSizeEx(file.Get(), &length))
            return LastError();
        if (!ReadFromStart(file.Get(), content, static_cast<DWORD>(length.QuadPart)))
            return LastError();
    }

    THandle file(Calls().CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return LastError();
    LARGE_INTEGER oldLength{};
    std::string oldBytes;
    if (!GetFileSizeEx(file.Get(), &oldLength) ||
        !ReadFromStart(file.Get(), oldBytes, static_cast<DWORD>(content.size())))
        return LastError();

    if (!WriteFromStart(file.Get(), content)) {
        const std::string reason = LastError();
        // Over the old bytes and back to the old length: no new space needed.
        WriteFromStart(file.Get(), oldBytes);
        SetLength(file.Get(), oldLength.QuadPart);
        return reason;
    }
    if (!SetLength(file.Get(), static_cast<LONGLONG>(content.size())) || !Calls().FlushFileBuffers(file.Get()))
        return LastError();
    if (!file.Close())
        return LastError();
    return {};
}

TReplaceResult WriteInPlaceAndForget(const std::string& source, const std::string& target)
{
    std::string reason = WriteInPlace(source, target);
    if (reason.empty())
        Calls().DeleteFileA(source.c_str());
    return {reason};
}

// A name for the old file while ReplaceFileA swaps the two.
std::string BackupNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(GetCurrentProcessId()) + ".bak";
}

// After a ReplaceFileA that answered that it could not move the new file into
// place. The old file may be under the backup name now, and the new one
// under its own: put the new one into place, else the old one back; never
// lose both.
TReplaceResult MoveAfterFailedReplace(const std::string& source, const std::string& target, const std::string& backup)
{
    const std::string moveFailure = MoveIntoPlace(source, target);
    if (moveFailure.empty()) {
        Calls().DeleteFileA(backup.c_str());
        return {};
    }
    if (Exists(target)) {  // the old file is still in its place
        Calls().DeleteFileA(backup.c_str());
        return {moveFailure, false};
    }
    if (Exists(backup) &&
        Calls().MoveFileExA(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {moveFailure, false};
    std::string where = " The new settings are in \"" + source + "\"";
    if (Exists(backup))
        where += ", the previous ones in \"" + backup + "\"";
    return {moveFailure + where + ".", true};
}

}  // namespace

TReplaceResult PutInPlace(const std::string& source, const std::string& target)
{
    const DWORD attributes = Calls().GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {MoveIntoPlace(source, target)};  // the first save: nothing to keep
    // A read-only settings file is the user's wish to keep it: never replace it
    // (Windows refuses the move by itself; Wine does not).
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return {SystemErrorMessage(ERROR_ACCESS_DENIED)};
    // Ask first whether another program holds the file: a failed ReplaceFileA
    // may leave a file of its own beside the target (Wine's does), and the
    // user's folder would gather one per save.
    if (const DWORD held = OpenForDeletion(target); held == ERROR_FILE_NOT_FOUND)
        return {MoveIntoPlace(source, target)};  // it went meanwhile
    else if (HeldAgainstReplacing(held))
        return WriteInPlaceAndForget(source, target);
    else if (held != ERROR_SUCCESS)
        return {SystemErrorMessage(held)};
    // ReplaceFileA gives the new file the old one's attributes and security
    // descriptor on Windows; Wine's keeps neither, so the attributes are also
    // set on the new file beforehand.
    if (attributes & kKeptAttributes)
        Calls().SetFileAttributesA(source.c_str(), attributes & kKeptAttributes);
    const std::string backup = BackupNameBeside(target);
    if (Calls().ReplaceFileA(target.c_str(), source.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                             nullptr)) {
        Calls().DeleteFileA(backup.c_str());
        return {};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        return MoveAfterFailedReplace(source, target, backup);
    if (MoveInstead(error))
        return {MoveIntoPlace(source, target)};
    if (HeldAgainstReplacing(error) && Exists(target))
        return WriteInPlaceAndForget(source, target);  // another program opened it since the question
    return {SystemErrorMessage(error)};
}

std::string TemporaryNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(GetCurrentProcessId()) + ".tmp";
}
