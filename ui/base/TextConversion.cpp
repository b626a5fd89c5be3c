/*
 * Converts strings between UTF-8, UTF-16 and the system code page. The UTF-8 functions and
 * AnsiToWide share two helpers that take the code page as a parameter. UTF-16 to ANSI goes through
 * AnsiName instead, which tries the whole name first and falls back to single characters when that
 * fails.
 */
#include "base/TextConversion.h"

#include "AnsiSpelling_win.h"
#include "Exception.h"

#include <windows.h>

namespace {

std::wstring ToWide(UINT codePage, const std::string& text)
{
    // The system call rejects a zero length, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call measures and the second fills. Passing the length explicitly converts
    // embedded nulls too and adds no terminator to the result.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

bool IsPairStart(const std::wstring& text, size_t i)
{
    // A lone surrogate fails this test and is handled as a single unit.
    return IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text)
{
    return ToWide(CP_UTF8, text);
}
std::string WideToUtf8(const std::wstring& text)
{
    return FromWide(CP_UTF8, text);
}
std::wstring AnsiToWide(const std::string& text)
{
    return ToWide(CP_ACP, text);
}
std::string WideToAnsi(const std::wstring& text)
{
    return AnsiName(text).Text;
}

TAnsiName AnsiName(const std::wstring& name)
{
    TAnsiName result;
    if (SpellInAnsi(name, result.Text))
        return result;
    // Character by character (a surrogate pair is one): each spelt exactly or as '?'.
    result.Text.clear();
    result.Exact = false;
    std::string bytes;
    for (size_t i = 0; i < name.size(); ++i) {
        // A surrogate pair that cannot be spelt becomes one '?', not two.
        const size_t units = IsPairStart(name, i) ? 2 : 1;
        if (SpellInAnsi(name.substr(i, units), bytes))
            result.Text += bytes;
        else
            result.Text += '?';
        i += units - 1;
    }
    return result;
}

void RaiseUnspeltName(const std::string& text)
{
    throw Exception("The name \"" + text + "\" has characters that this system's code page cannot spell");
}
