#pragma once
// Paths and ANSI text: in the system's code page, aware of its double-byte
// characters (whose second byte may look like a '\'). Names that the system
// gives come through its wide functions, spelt exactly or refused
// (TextConversion.h), never as a look-alike.

#include "base/TextConversion.h"

#include <cstddef>
#include <string>
#include <string_view>

// The process's current directory, as the system names it, and spelt in the
// code page (exactly, or with a '?' for each character it cannot spell:
// AnsiName); the system's error when it cannot be read.
std::wstring CurrentDirectoryW();
TAnsiName CurrentDirectoryName();
std::string CurrentDirectory();  // CurrentDirectoryName().Text

// The full path of path, as the system resolves it against the current
// directory; the system's error when it cannot, RaiseUnspeltName's when the
// code page cannot spell it.
std::string FullPath(const std::string& path);

// The position just after the last path delimiter or drive colon: where the
// path's last part starts.
std::size_t NameStart(const std::string& path);
// Whether the path ends in a backslash or slash (as a drive's root does).
bool EndsWithPathDelimiter(const std::string& path);
// folder + name, with one backslash between them unless folder ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// The extension of a path's last part, dot included ("" when it has none).
std::string ExtensionOf(const std::string& path);

// The text upper-cased by the code page's own rules.
std::string AnsiUpperCase(std::string text);
// Whether the text, upper-cased by the code page's own rules, holds
// upperPattern at a character boundary.
bool AnsiContainsUpper(const std::string& text, std::string_view upperPattern);
