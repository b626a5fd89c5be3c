#include "FileReplace_win.h"
#include "AnsiSpelling_win.h"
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

void FlushToDisk(std::FILE* file)
{
    SetLastError(0);
    // The C runtime gives the stream's system handle as an integer.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));  // NOLINT(performance-no-int-to-ptr)
    if (!FlushFileBuffers(handle))
        throw TFileReplaceError(SystemErrorMessage(GetLastError()));
}

namespace {

// What the user may have set on the settings file that a save keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool Exists(const std::string& path)
{
    return Calls().GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A step refused because another program has the file open or is renaming
// it at this moment: the same step may succeed a moment later.
class TMomentaryRefusal : public TFileReplaceError {
public:
    using TFileReplaceError::TFileReplaceError;
};

// The answers of a step that another program's hold on the file gives only
// while the hold lasts: an open that its sharing forbids, a byte range it has
// locked, a rename or deletion refused because it has the file open or is
// deleting it (Windows will not rename over a file that is open or about to
// be deleted, Wine over any open file: both say access denied), and the
// replacement's word for an old file that it could not move away.
bool RefusedForAMoment(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

[[noreturn]] void ThrowRefusal(DWORD error)
{
    if (RefusedForAMoment(error))
        throw TMomentaryRefusal(SystemErrorMessage(error));
    throw TFileReplaceError(SystemErrorMessage(error));
}

[[noreturn]] void ThrowLastError()
{
    ThrowRefusal(GetLastError());
}

// A step that is refused for a moment is made again, up to five times in
// all, 100 ms apart: a second copy of the program is done with the file
// within milliseconds, a scanner within a few tenths of a second, and a
// refusal that lasts is reported after 0.4 s.
constexpr int kTries = 5;
constexpr DWORD kPauseBetweenTries = 100;

template <class TStep>
void TryWhileRefusedForAMoment(const TStep& step)
{
    for (int tries = 1;; ++tries) {
        try {
            return step();
        } catch (const TMomentaryRefusal&) {
            if (tries == kTries)
                throw;
        }
        Calls().Sleep(kPauseBetweenTries);
    }
}

void WriteInPlaceOnce(const std::string& target, const std::string& bytes);

// Moves source to target's name, over target if it is there; false when the
// system refuses (GetLastError says why).
bool Move(const std::string& source, const std::string& target)
{
    return Calls().MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

void MoveIntoPlace(const std::string& source, const std::string& target)
{
    if (!Move(source, target))
        ThrowLastError();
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

std::string ReadWholeFile(const std::string& source)
{
    THandle file(Calls().CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length{};
    std::string content;
    if (!file || !GetFileSizeEx(file.Get(), &length) ||
        !ReadFromStart(file.Get(), content, static_cast<DWORD>(length.QuadPart)))
        ThrowLastError();
    return content;
}

// Source's bytes over target's, then source goes.
void WriteInPlaceAndForget(const std::string& source, const std::string& target)
{
    WriteInPlaceOnce(target, ReadWholeFile(source));
    Calls().DeleteFileA(source.c_str());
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
void MoveAfterFailedReplace(const std::string& source, const std::string& target, const std::string& backup)
{
    if (Move(source, target)) {
        Calls().DeleteFileA(backup.c_str());
        return;
    }
    const DWORD moveFailure = GetLastError();
    if (Exists(target)) {  // the old file, or another program's new one, in its place
        Calls().DeleteFileA(backup.c_str());
        ThrowRefusal(moveFailure);
    }
    if (Exists(backup) && Move(backup, target))
        ThrowRefusal(moveFailure);
    std::string where = " The new settings are in \"" + source + "\"";
    if (Exists(backup))
        where += ", the previous ones in \"" + backup + "\"";
    throw TFileReplaceError(SystemErrorMessage(moveFailure) + where + ".", true);
}

// The file's real path, every link on its way followed, in the plain form
// of a drive letter or a share (\\?\C:\... as C:\..., \\?\UNC\... as \\...).
// Empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = Calls().GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        const bool fitted = length < path.size();
        path.resize(length);  // when it did not fit, the size it needs
        if (fitted)
            break;
    }
    const std::wstring share = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (path.rfind(share, 0) == 0)
        return L"\\\\" + path.substr(share.size());
    if (path.rfind(local, 0) == 0)
        return path.substr(local.size());
    return path;
}

}  // namespace

TSaveTarget FindSaveTarget(const std::string& path)
{
    TSaveTarget target{path};
    // Only the attributes: no other program's sharing stands against that.
    THandle file(Calls().CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        target.Exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        return target;
    }
    target.Exists = true;
    BY_HANDLE_FILE_INFORMATION information{};
    if (Calls().GetFileInformationByHandle(file.Get(), &information) && information.nNumberOfLinks > 1)
        target.InPlace = true;
    if (const std::wstring real = FinalPathOf(file.Get()); !real.empty()) {
        std::string ansi;
        if (SpellInAnsi(real, ansi))
            target.Path = ansi;
        else
            target.InPlace = true;  // the name given still reaches the file
    }
    return target;
}

namespace {

// Over the old bytes, then the file ends after them. It is not truncated
// first, so a file of the new length needs no new space and cannot be left
// cut short by a full disk; a write that fails for any other reason puts the
// old bytes back.
void WriteInPlaceOnce(const std::string& target, const std::string& bytes)
{
    const DWORD attributes = Calls().GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        ThrowLastError();
    // Wine lets a read-only file be opened for writing where Linux does.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw TFileReplaceError(SystemErrorMessage(ERROR_ACCESS_DENIED));
    THandle file(Calls().CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        ThrowLastError();
    LARGE_INTEGER oldLength{};
    std::string oldBytes;
    if (!GetFileSizeEx(file.Get(), &oldLength) ||
        !ReadFromStart(file.Get(), oldBytes, static_cast<DWORD>(bytes.size())))
        ThrowLastError();

    if (!WriteFromStart(file.Get(), bytes)) {
        const DWORD failure = GetLastError();
        // Over the old bytes and back to the old length: no new space needed.
        WriteFromStart(file.Get(), oldBytes);
        SetLength(file.Get(), oldLength.QuadPart);
        ThrowRefusal(failure);
    }
    if (!SetLength(file.Get(), static_cast<LONGLONG>(bytes.size())) || !Calls().FlushFileBuffers(file.Get()))
        ThrowLastError();
    if (!file.Close())
        ThrowLastError();
}

void PutInPlaceOnce(const std::string& source, const std::string& target)
{
    const DWORD attributes = Calls().GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return MoveIntoPlace(source, target);  // the first save: nothing to keep
    // A read-only settings file is the user's wish to keep it: never replace it
    // (Windows refuses the move by itself; Wine does not).
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw TFileReplaceError(SystemErrorMessage(ERROR_ACCESS_DENIED));
    // Ask first whether another program holds the file: a failed ReplaceFileA
    // may leave a file of its own beside the target (Wine's does), and the
    // user's folder would gather one per save.
    if (const DWORD held = OpenForDeletion(target); held == ERROR_FILE_NOT_FOUND)
        return MoveIntoPlace(source, target);  // it went meanwhile
    else if (HeldAgainstReplacing(held))
        return WriteInPlaceAndForget(source, target);
    else if (held != ERROR_SUCCESS)
        ThrowRefusal(held);
    // ReplaceFileA gives the new file the old one's attributes and security
    // descriptor on Windows; Wine's keeps neither, so the attributes are also
    // set on the new file beforehand.
    if (attributes & kKeptAttributes)
        Calls().SetFileAttributesA(source.c_str(), attributes & kKeptAttributes);
    const std::string backup = BackupNameBeside(target);
    if (Calls().ReplaceFileA(target.c_str(), source.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                             nullptr)) {
        Calls().DeleteFileA(backup.c_str());
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        return MoveAfterFailedReplace(source, target, backup);
    if (MoveInstead(error))
        return MoveIntoPlace(source, target);
    // Another program opened it since the question, or the folder refuses the
    // old file's backup name: the file itself may still be written.
    if ((HeldAgainstReplacing(error) || error == ERROR_UNABLE_TO_REMOVE_REPLACED) && Exists(target))
        return WriteInPlaceAndForget(source, target);
    ThrowRefusal(error);
}

}  // namespace

void WriteInPlace(const std::string& target, const std::string& bytes)
{
    TryWhileRefusedForAMoment([&] { WriteInPlaceOnce(target, bytes); });
}

void PutInPlace(const std::string& source, const std::string& target)
{
    TryWhileRefusedForAMoment([&] { PutInPlaceOnce(source, target); });
}

std::string TemporaryNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(GetCurrentProcessId()) + ".tmp";
}
