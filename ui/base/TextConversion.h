#pragma once
// Text between the encodings that the program meets: UTF-8 (the form
// description, captions), UTF-16 (the wide functions) and ANSI, the system
// code page (paths and file names, as the program keeps them).

#include <string>

// UTF-8 <-> UTF-16 and ANSI (the system code page) <-> UTF-16. AnsiToWide is
// exact; WideToAnsi is AnsiName(text).Text, never a look-alike.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);

// A name that the system gives in UTF-16, in the ANSI code page. Exact when
// the code page spells every character of it exactly; otherwise Text holds a
// '?' for each character that it cannot spell (as the system shows names that
// it cannot spell at all), which no file name holds: the text names no other
// file, and the system refuses it as an invalid name. Never a look-alike
// ("best fit": under code page 1252 an Omega taken for an O).
struct TAnsiName {
    std::string Text;
    bool Exact = true;
};
TAnsiName AnsiName(const std::wstring& name);

// The error for a name that the code page cannot spell exactly: "The name
// "<text>" has characters that this system's code page cannot spell."
[[noreturn]] void RaiseUnspeltName(const std::string& text);
