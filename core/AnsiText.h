#pragma once
// Text helpers for ANSI text in a code page that may have double-byte
// characters: a search that only matches at character boundaries, so that a
// pattern never starts inside a double-byte character.

#include <cstddef>
#include <functional>
#include <string_view>

// Whether a byte starts a double-byte character in the code page in use.
using TLeadBytePredicate = std::function<bool(unsigned char)>;

// The position of the first occurrence of pattern that starts at a character
// boundary of text, or std::string_view::npos.
std::size_t FindAtCharacterBoundary(std::string_view text, std::string_view pattern,
                                    const TLeadBytePredicate& isLeadByte);
