/*
 * Turns the parsed values of properties into C++ types for the setters. Each reader first checks
 * the kind of the value, so that only the matching member of Value is read, and then its range or
 * spelling where that matters; names are compared exactly, with case. Failures are Exceptions that
 * name the property but no line, which the form reader adds.
 */
#include "forms/PropertyValues.h"
#include "base/TextConversion.h"

#include <cstdint>
#include <limits>

namespace {

const char* KindName(TFormValue::TKind kind)
{
    switch (kind) {
    case TFormValue::TKind::Integer: return "a number";
    case TFormValue::TKind::Identifier: return "a name";
    case TFormValue::TKind::String: return "a text";
    case TFormValue::TKind::Set: return "a set";
    }
    // Reached only by a kind outside the enumeration's listed values.
    return "a value";
}

void Expect(const TFormProperty& property, TFormValue::TKind kind, const char* what)
{
    if (property.Value.Kind != kind)
        throw Exception(property.Name + " needs " + what + ", not " + KindName(property.Value.Kind));
}

// A number from 0 to max, for values that may be given as a number or a
// name; what names the kind of value in the error.
int NumberUpTo(const TFormProperty& property, std::int64_t max, const char* what)
{
    // Callers have checked the kind. The 64-bit value is tested before it is narrowed, and max
    // itself must fit an int for the cast to keep the value.
    if (property.Value.Integer < 0 || property.Value.Integer > max)
        throw Exception(property.Name + " is not " + what + ": " + std::to_string(property.Value.Integer));
    return static_cast<int>(property.Value.Integer);
}

}  // namespace

int IntegerValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::Integer, "a number");
    const std::int64_t value = property.Value.Integer;
    // Compared in 64 bits: 2147483647 passes, while 2147483648 throws instead of wrapping to a
    // negative number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Exception(property.Name + " is out of range: " + std::to_string(value));
    return static_cast<int>(value);
}

bool BooleanValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::Identifier, "True or False");
    if (property.Value.Text == "True")
        return true;
    if (property.Value.Text == "False")
        return false;
    throw Exception(property.Name + " needs True or False, not " + property.Value.Text);
}

std::string StringValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::String, "a text");
    return property.Value.Text;
}

std::string AnsiStringValue(const TFormProperty& property)
{
    // Goes through UTF-16, the form Windows converts its code pages to and from.
    return WideToAnsi(Utf8ToWide(StringValue(property)));
}

std::string IdentifierValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::Identifier, "a name");
    return property.Value.Text;
}

TColor ColorValue(const TFormProperty& property)
{
    // $FFFFFF is the highest number taken, so $1000000 throws; a colour beyond it can only be
    // given by name.
    if (property.Value.Kind == TFormValue::TKind::Integer)
        return static_cast<TColor>(NumberUpTo(property, 0xFFFFFF, "a colour"));
    Expect(property, TFormValue::TKind::Identifier, "a colour");
    TColor color = 0;
    if (!IdentToColor(property.Value.Text, color))
        throw Exception(property.Name + " cannot be " + property.Value.Text);
    return color;
}

int CharsetValue(const TFormProperty& property)
{
    // A number needs only to lie within a byte, not to be in the table: 3 is accepted, 256 throws.
    if (property.Value.Kind == TFormValue::TKind::Integer)
        return NumberUpTo(property, 255, "a character set");
    Expect(property, TFormValue::TKind::Identifier, "a character set");
    static const std::pair<const char*, int> kCharsets[] = {
        {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},        {"SHIFTJIS_CHARSET", 128},
        {"HANGEUL_CHARSET", 129},    {"GB2312_CHARSET", 134},  {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255},
        {"EASTEUROPE_CHARSET", 238}, {"RUSSIAN_CHARSET", 204}, {"GREEK_CHARSET", 161},       {"TURKISH_CHARSET", 162},
        {"BALTIC_CHARSET", 186},     {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},      {"THAI_CHARSET", 222},
        {"VIETNAMESE_CHARSET", 163}, {"MAC_CHARSET", 77},
    };
    for (const auto& [name, value] : kCharsets)
        if (property.Value.Text == name)
            return value;
    throw Exception(property.Name + " cannot be " + property.Value.Text);
}

unsigned SetValue(const TFormProperty& property, const std::vector<std::pair<std::string, unsigned>>& table)
{
    Expect(property, TFormValue::TKind::Set, "a set");
    unsigned bits = 0;
    // With a table of A=1, B=2 and C=4, the set of A and C gives 5. An empty set gives 0, a
    // repeated member changes nothing, and one unknown member rejects the whole set.
    for (const std::string& member : property.Value.Members) {
        bool found = false;
        for (const auto& [name, bit] : table)
            if (name == member) {
                bits |= bit;
                found = true;
            }
        if (!found)
            throw Exception(property.Name + " cannot hold " + member);
    }
    return bits;
}
