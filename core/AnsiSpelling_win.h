#pragma once
// Names that the system gives in UTF-16, spelt in the ANSI code page in which
// the program's paths are. Windows only.

#include <string>

// The text in the ANSI code page; false when one of its characters has no
// exact spelling there (the A functions would pick a look-alike and name
// another file). Exact means that the bytes read back as the same text.
bool SpellInAnsi(const std::wstring& text, std::string& ansi);
