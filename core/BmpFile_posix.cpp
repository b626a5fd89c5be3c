/*
 * Reads a regular file through one descriptor, held from constructor to destructor. Each pread
 * carries its own offset and moves no shared position, so threads can read at once without the
 * cursors Windows uses.
 */
#include "BmpFile.h"
#include "Exception.h"
#include "SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBmpFile::TBmpFile(const std::string& path) : path_(path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Exception(CannotOpenFileMessage(path, SystemErrorMessage(static_cast<unsigned long>(errno))));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // The code is taken before close, which may change errno; no destructor runs after a
        // throwing constructor, so the descriptor is closed here.
        const int code = ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        throw Exception(CannotOpenFileMessage(path, SystemErrorMessage(static_cast<unsigned long>(code))));
    }
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(status.st_size);
}

TBmpFile::~TBmpFile()
{
    ::close(static_cast<int>(handle_));
}

std::size_t TBmpFile::ReadAt(std::uint64_t offset, void* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(static_cast<int>(handle_), static_cast<char*>(into) + done, count - done,
                                    static_cast<off_t>(offset + done));
        // End of file gives a short count: 100 bytes asked at offset 950 of 1000 return 50.
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Exception("Cannot read file \"" + path_ + "\". " +
                            SystemErrorMessage(static_cast<unsigned long>(errno)));
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}
