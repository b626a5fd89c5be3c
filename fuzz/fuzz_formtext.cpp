// Any bytes as a form description: the reader either throws TFormTextError
// naming a line of the text, or returns a tree that reads back the same when
// written out again (so every string is well-formed UTF-8 and every line is
// one of the text's lines).
#include "FormText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

int LineCount(std::string_view text)
{
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// The code points of well-formed UTF-8, as #nnn codes.
std::string CodesOf(const std::string& text)
{
    std::string out = "''";
    for (std::size_t i = 0; i < text.size();) {
        const auto first = static_cast<unsigned char>(text[i]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1   ? first
                             : length == 2 ? first & 0x1F
                             : length == 3 ? first & 0x0F
                                           : first & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += '#' + std::to_string(code);
        i += length;
    }
    return out;
}

void Write(const TFormObject& object, std::string& out)
{
    out += "object " + object.Name + ": " + object.ClassName + "\n";
    for (const TFormProperty& property : object.Properties) {
        out += property.Name + " = ";
        const TFormValue& value = property.Value;
        switch (value.Kind) {
        case TFormValue::TKind::Integer: out += std::to_string(value.Integer); break;
        case TFormValue::TKind::Identifier: out += value.Text; break;
        case TFormValue::TKind::String: out += CodesOf(value.Text); break;
        case TFormValue::TKind::Set:
            out += '[';
            for (std::size_t i = 0; i < value.Members.size(); ++i)
                out += (i ? ", " : "") + value.Members[i];
            out += ']';
            break;
        }
        out += '\n';
    }
    for (const TFormObject& child : object.Children)
        Write(child, out);
    out += "end\n";
}

bool SameValue(const TFormValue& a, const TFormValue& b)
{
    return a.Kind == b.Kind && a.Integer == b.Integer && a.Text == b.Text && a.Members == b.Members;
}

// Same names and values; checks the lines against the text's line count.
bool Same(const TFormObject& a, const TFormObject& b, int lines)
{
    if (a.Name != b.Name || a.ClassName != b.ClassName || a.Line < 1 || a.Line > lines)
        return false;
    if (a.Properties.size() != b.Properties.size() || a.Children.size() != b.Children.size())
        return false;
    for (std::size_t i = 0; i < a.Properties.size(); ++i) {
        const TFormProperty& p = a.Properties[i];
        if (p.Name != b.Properties[i].Name || !SameValue(p.Value, b.Properties[i].Value) || p.Line < a.Line ||
            p.Line > lines)
            return false;
    }
    for (std::size_t i = 0; i < a.Children.size(); ++i)
        if (!Same(a.Children[i], b.Children[i], lines) || a.Children[i].Line <= a.Line)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = LineCount(text);
    TFormObject form;
    try {
        form = ParseFormText(text);
    } catch (const TFormTextError& error) {
        if (error.Line() < 1 || error.Line() > lines)
            __builtin_trap();
        return 0;
    }
    std::string written;
    Write(form, written);
    try {
        if (!Same(form, ParseFormText(written), lines))
            __builtin_trap();
    } catch (const TFormTextError&) {
        __builtin_trap();  // what the reader gave back must read again
    }
    return 0;
}
