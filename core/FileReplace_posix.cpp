#include "FileReplace.h"
#include "SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ClearFileError()
{
    errno = 0;
}

std::string LastFileErrorText()
{
    return errno ? SystemErrorMessage(errno) : std::string();
}

void FlushToDisk(std::FILE* file)
{
    if (fsync(fileno(file)) != 0)
        throw TFileReplaceError(LastFileErrorText());
}

TSaveTarget FindSaveTarget(const std::string& path)
{
    TSaveTarget target{path};
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        target.Exists = errno != ENOENT && errno != ENOTDIR;
        return target;
    }
    target.Exists = true;
    target.InPlace = status.st_nlink > 1;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target.Path = real;
        std::free(real);
    }
    return target;
}

namespace {

bool WriteAllAt(int file, const std::string& bytes)
{
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t written = pwrite(file, bytes.data() + total, bytes.size() - total, static_cast<off_t>(total));
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        total += static_cast<std::size_t>(written);
    }
    return true;
}

// Writes bytes over the open file's old ones and ends the file after them,
// flushed to the disk. A write that fails part-way puts the old bytes and the
// old length back. False on failure, errno then says why.
bool WriteOver(int file, const std::string& bytes, off_t oldLength)
{
    std::string oldBytes(bytes.size(), '\0');
    const ssize_t oldRead = pread(file, oldBytes.data(), oldBytes.size(), 0);
    if (oldRead < 0)
        return false;
    if (!WriteAllAt(file, bytes)) {
        const int error = errno;
        oldBytes.resize(static_cast<std::size_t>(oldRead));
        (void)WriteAllAt(file, oldBytes);
        (void)ftruncate(file, oldLength);
        errno = error;
        return false;
    }
    return ftruncate(file, static_cast<off_t>(bytes.size())) == 0 && fsync(file) == 0;
}

}  // namespace

void WriteInPlace(const std::string& target, const std::string& bytes)
{
    struct stat status {};
    if (stat(target.c_str(), &status) != 0)
        throw TFileReplaceError(LastFileErrorText());
    if (!(status.st_mode & S_IWUSR))  // as PutInPlace: the owner's write bit stands for the read-only attribute
        throw TFileReplaceError(SystemErrorMessage(EACCES));
    const int file = open(target.c_str(), O_RDWR);
    if (file < 0)
        throw TFileReplaceError(LastFileErrorText());
    const bool written = WriteOver(file, bytes, status.st_size);
    const std::string reason = written ? std::string() : LastFileErrorText();
    if (close(file) != 0 && written)
        throw TFileReplaceError(LastFileErrorText());
    if (!written)
        throw TFileReplaceError(reason);
}

void PutInPlace(const std::string& source, const std::string& target)
{
    // A read-only settings file stays as it is, as it would on Windows.
    // The owner's write bit stands for the Windows read-only attribute (access()
    // would not do: it grants root everything).
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && !(status.st_mode & S_IWUSR))
        throw TFileReplaceError(SystemErrorMessage(EACCES));
    // rename() replaces in one step whoever holds the old file open.
    if (std::rename(source.c_str(), target.c_str()) != 0)
        throw TFileReplaceError(LastFileErrorText());
}

std::string TemporaryNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(getpid()) + ".tmp";
}
