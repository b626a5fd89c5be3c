/*
 * Builds a chain of nested folders until the path reaches the wanted length, adds empty files at
 * its end, and undoes both on destruction from the names it recorded.
 */
#include "LongFolderSupport.h"

#include "base/TextConversion.h"

#include <windows.h>

#include <algorithm>

std::wstring LongPathForm(const std::string& path)
{
    return L"\\\\?\\" + AnsiToWide(path);
}

TLongFolder::TLongFolder(const std::string& base, std::size_t length, const std::vector<std::string>& files)
{
    path_ = base;
    while (path_.size() < length) {
        // With a base of 40 and a length of 250, the first part is 200 (path 241) and the second 8
        // (path 250).
        const std::size_t part = std::min<std::size_t>(200, length - path_.size() - 1);
        path_ += '\\';
        path_.append(part, static_cast<char>('d' + made_.size()));
        made_.push_back(LongPathForm(path_));
        CreateDirectoryW(made_.back().c_str(), nullptr);
    }
    for (const std::string& name : files) {
        files_.push_back(LongPathForm(path_ + "\\" + name));
        CloseHandle(CreateFileW(files_.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
}

TLongFolder::~TLongFolder()
{
    // Files go first and folders deepest first, because RemoveDirectoryW removes only empty
    // folders.
    for (const std::wstring& file : files_)
        DeleteFileW(file.c_str());
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        RemoveDirectoryW(folder->c_str());
}
