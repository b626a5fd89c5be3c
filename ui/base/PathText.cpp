/*
 * Splits, joins, resolves and searches paths held as ANSI bytes. Resolving goes through the wide
 * functions: text is widened, the system answers in UTF-16, and the answer is spelt back in the
 * code page. FullPath throws when that spelling is inexact, while CurrentDirectoryName reports it
 * in its Exact flag.
 */
#include "base/PathText.h"

#include "AnsiText.h"
#include "base/OSError.h"
#include "base/TextConversion.h"

#include <windows.h>

namespace {

bool IsDelimiter(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

size_t NameStart(const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        // Steps over both bytes of a double-byte character, so a second byte that equals '\' is
        // not taken for a delimiter. For "C:\a\b.txt" the result is 5.
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (IsDelimiter(path[i]) || path[i] == ':')
            start = i + 1;
    }
    return start;
}

std::wstring CurrentDirectoryW()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            RaiseLastOSError();
        // On success the length leaves out the terminator and so is below the buffer size.
        // Otherwise it includes the terminator, and the loop retries, since the directory may have
        // changed between calls.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);  // too small: length is the size needed
    }
}

TAnsiName CurrentDirectoryName()
{
    return AnsiName(CurrentDirectoryW());
}

std::string CurrentDirectory()
{
    return CurrentDirectoryName().Text;
}

std::string FullPath(const std::string& path)
{
    const std::wstring wide = AnsiToWide(path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            RaiseLastOSError();
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length);
    }
    const TAnsiName full = AnsiName(buffer);
    if (!full.Exact)
        RaiseUnspeltName(full.Text);
    return full.Text;
}

bool EndsWithPathDelimiter(const std::string& path)
{
    // The last byte alone could be the second half of a double-byte character; NameStart reaches
    // the end only after a real delimiter.
    return !path.empty() && IsDelimiter(path.back()) && NameStart(path) == path.size();
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || EndsWithPathDelimiter(folder))
        return folder + name;
    return folder + "\\" + name;
}

std::string ExtensionOf(const std::string& path)
{
    const std::size_t name = path.find_last_of("\\/:");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        return {};
    return path.substr(dot);
}

std::string AnsiUpperCase(std::string text)
{
    if (!text.empty())
        CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool AnsiContainsUpper(const std::string& text, std::string_view upperPattern)
{
    auto isLeadByte = [](unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; };
    // Only the text is upper-cased here, so the caller must pass the pattern already in upper
    // case.
    return FindAtCharacterBoundary(AnsiUpperCase(text), upperPattern, isLeadByte) != std::string::npos;
}
