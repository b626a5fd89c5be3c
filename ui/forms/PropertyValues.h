#pragma once
// Reading the values of a form description's properties: each reader throws
// an Exception saying what was expected when the value is of another kind or
// out of range.

#include "Exception.h"
#include "FormText.h"
#include "base/Graphics.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

int IntegerValue(const TFormProperty& property);
bool BooleanValue(const TFormProperty& property);            // True / False
std::string StringValue(const TFormProperty& property);      // UTF-8
std::string AnsiStringValue(const TFormProperty& property);  // a text, as the system's ANSI code page has it
std::string IdentifierValue(const TFormProperty& property);
template <class E>
using TEnumTable = std::initializer_list<std::pair<const char*, E>>;
template <class E>
E EnumValue(const TFormProperty& property, const std::vector<std::pair<std::string, E>>& table)
{
    const std::string name = IdentifierValue(property);
    for (const auto& [member, value] : table)
        if (member == name)
            return value;
    throw Exception(property.Name + " cannot be " + name);
}
// A colour: a colour identifier (clBtnFace) or a number ($00BBGGRR).
TColor ColorValue(const TFormProperty& property);
// A character set: an identifier (DEFAULT_CHARSET, HANGEUL_CHARSET, ...) or a number.
int CharsetValue(const TFormProperty& property);
// A set of identifiers, as the bits that the table gives each member.
unsigned SetValue(const TFormProperty& property, const std::vector<std::pair<std::string, unsigned>>& table);
