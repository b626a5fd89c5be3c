#pragma once
// Text between the encodings that the program meets: UTF-8 (the form
// description, captions), UTF-16 (the wide functions) and ANSI, the system
// code page (paths and file names, as the A functions give them).

#include <string>

// UTF-8 <-> UTF-16 and ANSI (the system code page) <-> UTF-16.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
