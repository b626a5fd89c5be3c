#include "FileReplace.h"
#include "SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string FlushToDisk(std::FILE* file)
{
    return fsync(fileno(file)) == 0 ? std::string() : LastFileErrorText();
}

TReplaceResult PutInPlace(const std::string& source, const std::string& target)
{
    // A read-only settings file stays as it is, as it would on Windows.
    // The owner's write bit stands for the Windows read-only attribute (access()
    // would not do: it grants root everything).
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && !(status.st_mode & S_IWUSR))
        return {SystemErrorMessage(EACCES)};
    // rename() replaces in one step whoever holds the old file open.
    return {std::rename(source.c_str(), target.c_str()) == 0 ? std::string() : LastFileErrorText()};
}

std::string TemporaryNameBeside(const std::string& target)
{
    return target + ".~" + std::to_string(getpid()) + ".tmp";
}
