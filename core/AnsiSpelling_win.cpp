#include "AnsiSpelling_win.h"

#include <windows.h>

bool SpellInAnsi(const std::wstring& text, std::string& ansi)
{
    ansi.clear();
    if (text.empty())
        return true;
    const bool utf8 = GetACP() == CP_UTF8;  // takes neither the flag nor the question
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* const askDefaulted = utf8 ? nullptr : &defaulted;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, askDefaulted);
    if (size <= 0 || defaulted)
        return false;
    ansi.assign(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), length, ansi.data(), size, nullptr, askDefaulted) != size ||
        defaulted)
        return false;
    // And back: the bytes must name the same text, whatever the conversion's flags missed.
    std::wstring back(text.size(), L'\0');
    const int backLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, back.data(), length);
    return backLength == length && back == text;
}
