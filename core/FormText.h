#pragma once
// The form description: the text that lays out a window as data.
//
//   object Win_Main: TWin_Main
//     Caption = 'Velmora Ver 1.0'
//     BorderIcons = [biSystemMenu, biMinimize]
//     Font.Height = -13
//     OnCreate = FormCreate
//     object Btn_Apply: TSpeedButton
//       Left = 488
//       Caption = #51201#50857            (quoted runs and #nnn character codes may alternate)
//     end
//   end
//
// Values: integers (optionally signed), identifiers (bsSingle, clBtnFace,
// True, handler names), quoted strings ('...' with '' for a quote, UTF-8
// text, joined with #nnn Unicode character codes and '+' across lines), and
// sets of identifiers in brackets. Property names may be dotted (Font.Height).
// Comments run from // to the end of the line.
//
// The layout is line by line: "object Name: TClass", "Name = Value" and "end"
// each stand on a line of their own; only a set or a string continued with
// '+' may go on over further lines. The keywords object and end are matched
// ignoring case. The text is UTF-8 (a leading byte order mark is skipped, CR LF
// line ends are fine); quoted text must be well-formed UTF-8, a NUL byte is
// refused anywhere, and a #nnn code must be a Unicode scalar value (0 to
// 1114111, no surrogates), so a string holds a NUL only when written as #0.
//
// Errors read "Form description, line N: <what is wrong>", e.g.
// "Form description, line 7: unterminated string"; N is 1-based.

#include "Exception.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TFormValue {
    enum class TKind { Integer, Identifier, String, Set };
    TKind Kind = TKind::Integer;
    std::int64_t Integer = 0;          // Kind == Integer
    std::string Text;                  // Identifier: the name; String: UTF-8 text
    std::vector<std::string> Members;  // Set: the identifiers, in order
};

struct TFormProperty {
    std::string Name;  // as written, dots included
    TFormValue Value;
    int Line = 0;  // 1-based line of the property's name
};

struct TFormObject {
    std::string Name;
    std::string ClassName;
    int Line = 0;                           // 1-based line of the "object" keyword
    std::vector<TFormProperty> Properties;  // in the order of the text
    std::vector<TFormObject> Children;      // in the order of the text
};

// A malformed description: the message names the line.
class TFormTextError : public Exception {
public:
    TFormTextError(int line, const std::string& what);
    int Line() const { return line_; }

private:
    int line_;
};

// Reads a whole description: exactly one top-level object. Throws
// TFormTextError for anything malformed, never reads outside the text, and
// limits nesting depth (kMaxFormNesting) so that hostile text cannot exhaust the stack.
constexpr int kMaxFormNesting = 64;
TFormObject ParseFormText(std::string_view text);
