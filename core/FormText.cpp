/*
 * Turns the text of a form description into a tree of objects in a single pass, looking one token
 * ahead. The parser pulls tokens on demand from the lexer it owns, so the first fault reached
 * stops the work with an exception that carries a line number. The lexer drops line ends; the
 * line-by-line layout is enforced by the parser, which compares the line numbers kept in the
 * tokens. Token texts are moved into the tree, so the result holds its own strings and the input
 * need only outlive the call.
 */
#include "FormText.h"

#include <cstddef>
#include <limits>
#include <utility>

// Puts the common prefix before the message, so callers pass just the fault itself; the line is
// also kept as a number for Line().
TFormTextError::TFormTextError(int line, const std::string& what)
    : Exception("Form description, line " + std::to_string(line) + ": " + what), line_(line)
{
}

namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::size_t kMaxQuotedWord = 40;  // longer words are cut in messages

// Plain comparisons do not depend on the locale, and they are well defined for bytes from 0x80 up,
// which are negative where char is signed.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
// The underscore counts as a letter, so a name may start with one. Bytes of non-ASCII letters do
// not count, which keeps names pure ASCII.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c)
{
    return IsLetter(c) || IsDigit(c);
}
bool IsSurrogate(std::uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Folds ASCII letters only; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The cut counts bytes, not characters. That splits no UTF-8 sequence, because the callers pass
// words made of ASCII letters, digits, dots and signs.
std::string Quoted(std::string_view word)
{
    if (word.size() > kMaxQuotedWord)
        return "'" + std::string(word.substr(0, kMaxQuotedWord)) + "...'";
    return "'" + std::string(word) + "'";
}

// The length of the well-formed UTF-8 sequence at pos (overlong forms,
// surrogates and code points above U+10FFFF are not well-formed), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos)
{
    // pos must lie inside the text, which ReadQuoted checks before it calls. The unsigned cast
    // keeps bytes from 0x80 up from comparing as negative.
    const auto first = static_cast<unsigned char>(text[pos]);
    if (first < 0x80)
        return 1;
    std::size_t length;
    std::uint32_t code, least;
    // The lead byte's marker bits give the length and its other bits are the top of the code;
    // least is the smallest code that needs this length. A stray continuation byte (0x80 to 0xBF)
    // or a byte from 0xF8 up matches no case.
    if ((first & 0xE0) == 0xC0) {
        length = 2, code = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, code = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, code = first & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Catches a sequence cut off by the end of the text, before the loop reads its bytes.
    if (text.size() - pos < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below its least of 0x80, so it is overlong; F4 90 80 80 decodes to
    // 0x110000, just past the range.
    if (code < least || code > kMaxCodePoint || IsSurrogate(code))
        return 0;
    return length;
}

// Expects a code that is in range and no surrogate, as ReadCharacterCode has checked. For example
// 51201 (0xC801) takes the three-byte branch and becomes EC A0 81.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

enum class TTokenKind { EndOfText, Name, Integer, String, Symbol };

// A default token is an end-of-text token, which is what Next returns once the input is used up.
struct TToken {
    TTokenKind Kind = TTokenKind::EndOfText;
    int Line = 1;      // where the token starts
    int EndLine = 1;   // where it ends: later than Line only for a string continued with '+'
    std::string Text;  // Name: the name; String: its UTF-8 bytes; Symbol: the one character
    // Meaningful for an Integer token alone, with the sign already applied.
    std::int64_t Integer = 0;
};

// Splits the text into tokens. Every read checks the position against the
// end of the text first.
class TLexer {
public:
    explicit TLexer(std::string_view text) : text_(text)
    {
        // For a text shorter than three bytes, substr returns what there is instead of throwing,
        // and the comparison fails.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")  // a byte order mark, as some editors write
            pos_ = 3;
    }

    // The first character decides the kind of token. A sign starts a number only when a digit
    // follows directly, so "- 5" is refused at the '-'. At the end of the text, repeated calls
    // keep returning an end-of-text token.
    TToken Next()
    {
        SkipBlanks();
        TToken token;
        // Taken after the blanks and before the token is read, since ReadString may move line_ on;
        // EndLine is taken afterwards for the same reason.
        token.Line = line_;
        if (AtEnd()) {
            token.EndLine = line_;
            return token;
        }
        const char c = text_[pos_];
        if (IsLetter(c)) {
            ReadName(token);
        } else if (IsDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
            ReadInteger(token);
        } else if (c == '\'' || c == '#') {
            ReadString(token);
        } else if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',') {
            token.Kind = TTokenKind::Symbol;
            token.Text = std::string(1, c);
            ++pos_;
        } else {
            throw TFormTextError(line_, UnexpectedCharacter(c));
        }
        token.EndLine = line_;
        return token;
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    // False at the end of the text, so callers may test for a character without checking AtEnd
    // first.
    bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    std::string UnexpectedCharacter(char c) const
    {
        static const char kHex[] = "0123456789ABCDEF";
        // Without the unsigned cast, a byte such as 0xC3 could be negative and index outside kHex;
        // as it is, it prints as C and 3.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            return "NUL byte in the text";
        if (byte > 0x20 && byte < 0x7F)
            return "unexpected character '" + std::string(1, c) + "'";
        return std::string("unexpected byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF];
    }

    // Spaces, tabs, carriage returns, line ends and // comments.
    void SkipBlanks()
    {
        while (!AtEnd()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                ++pos_;
                // The one place where lines are counted: strings reach their further lines through
                // this method too. A carriage return on its own is a blank and starts no new line.
                ++line_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                // Stops before the line feed, so that the outer loop counts it.
                while (!AtEnd() && text_[pos_] != '\n') {
                    if (text_[pos_] == '\0')
                        throw TFormTextError(line_, "NUL byte in the text");
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    // A name, or names joined by dots (Font.Height).
    void ReadName(TToken& token)
    {
        const std::size_t start = pos_;
        for (;;) {
            while (!AtEnd() && IsNameChar(text_[pos_]))
                ++pos_;
            if (!At('.'))
                break;
            ++pos_;
            if (AtEnd() || !IsLetter(text_[pos_])) {
                // Reads on to the end of the malformed word so that the message can show all of
                // it, as in 'Font..Height'.
                while (!AtEnd() && (IsNameChar(text_[pos_]) || text_[pos_] == '.'))
                    ++pos_;
                throw TFormTextError(line_, "bad name " + Quoted(text_.substr(start, pos_ - start)));
            }
        }
        token.Kind = TTokenKind::Name;
        token.Text = std::string(text_.substr(start, pos_ - start));
    }

    void ReadInteger(TToken& token)
    {
        const std::size_t start = pos_;
        const bool negative = text_[pos_] == '-';
        if (text_[pos_] == '-' || text_[pos_] == '+')
            ++pos_;
        // The magnitude's limit: one more for a negative number, so that the
        // smallest int64 is accepted.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        std::uint64_t magnitude = 0;
        bool overflow = false;
        while (!AtEnd() && IsDigit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying, so the magnitude cannot wrap. With 922337203685477580 read
            // and an 8 to come, a positive number has (limit - 8) / 10 = 922337203685477579 and
            // overflows, while a negative one has ...580 and is accepted. The flag stays set while
            // the remaining digits are read for the message.
            if (magnitude > (limit - digit) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + digit;
            ++pos_;
        }
        // Digits that run into a letter or dot, such as 12px or 1.5, are refused here rather than
        // split into two tokens. This comes before the overflow check, so "bad number" wins if
        // both apply.
        if (!AtEnd() && (IsNameChar(text_[pos_]) || text_[pos_] == '.')) {
            while (!AtEnd() && (IsNameChar(text_[pos_]) || text_[pos_] == '.'))
                ++pos_;
            throw TFormTextError(line_, "bad number " + Quoted(text_.substr(start, pos_ - start)));
        }
        if (overflow)
            throw TFormTextError(line_, "number out of range " + Quoted(text_.substr(start, pos_ - start)));
        token.Kind = TTokenKind::Integer;
        if (!negative)
            token.Integer = static_cast<std::int64_t>(magnitude);
        else if (magnitude == limit)
            token.Integer = std::numeric_limits<std::int64_t>::min();
        else
            token.Integer = -static_cast<std::int64_t>(magnitude);
    }

    // Quoted runs and #nnn codes without space between them; a '+' joins the
    // next such string, also across line ends.
    void ReadString(TToken& token)
    {
        token.Kind = TTokenKind::String;
        for (;;) {
            // Adjacent pieces append to the same text: 'a'#66'c' gives aBc.
            while (At('\'') || At('#')) {
                if (At('\''))
                    ReadQuoted(token.Text);
                else
                    ReadCharacterCode(token.Text);
            }
            // Line feeds are left alone here, so a '+' joins strings only if it stands on the line
            // where the previous piece ended. It also keeps line_ on that line for EndLine.
            while (At(' ') || At('\t') || At('\r'))
                ++pos_;
            if (!At('+'))
                return;
            ++pos_;
            // After the '+', line ends and comments may come before the next piece.
            SkipBlanks();
            if (!At('\'') && !At('#'))
                throw TFormTextError(line_, "string expected after '+'");
        }
    }

    void ReadQuoted(std::string& out)
    {
        ++pos_;  // the opening quote
        for (;;) {
            // A string cannot cross a line end, so line_ is still the line of the opening quote.
            if (AtEnd() || text_[pos_] == '\n' || text_[pos_] == '\r')
                throw TFormTextError(line_, "unterminated string");
            const char c = text_[pos_];
            if (c == '\'') {
                // Looks one character ahead to tell a doubled quote from the closing one: '''' is
                // a single quote character, while '' is an empty string.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                    out += '\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            // Needed before the UTF-8 check, which would accept a NUL as an ordinary one-byte
            // sequence.
            if (c == '\0')
                throw TFormTextError(line_, "NUL byte in the text");
            const std::size_t length = Utf8SequenceLength(text_, pos_);
            if (length == 0)
                throw TFormTextError(line_, "invalid UTF-8 in a string");
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    void ReadCharacterCode(std::string& out)
    {
        ++pos_;  // the '#'
        if (AtEnd() || !IsDigit(text_[pos_]))
            throw TFormTextError(line_, "character code expected after '#'");
        std::uint32_t code = 0;
        bool tooLarge = false;
        while (!AtEnd() && IsDigit(text_[pos_])) {
            code = code * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
            if (code > kMaxCodePoint) {
                tooLarge = true;
                // The next step then yields at most 1114112 * 10 + 9, which fits easily in 32
                // bits, and is again above the limit.
                code = kMaxCodePoint + 1;  // stays there, so that it cannot overflow
            }
            ++pos_;
        }
        if (tooLarge)
            throw TFormTextError(line_, "character code above the Unicode range");
        if (IsSurrogate(code))
            throw TFormTextError(line_, "character code #" + std::to_string(code) + " is a surrogate, not a character");
        AppendUtf8(out, code);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Reads the line-oriented layout: "object Name: TClass", "Name = Value" and
// "end" each stand on their own line (a set or a continued string may span
// lines). Objects are read recursively, at most kMaxFormNesting deep.
class TParser {
public:
    // Loads the first token, so construction can already throw. From here on current_ is the next
    // token not yet consumed.
    explicit TParser(std::string_view text) : lexer_(text) { Advance(); }

    TFormObject ParseDescription()
    {
        if (current_.Kind == TTokenKind::EndOfText)
            throw TFormTextError(current_.Line, "no object in the text");
        if (!IsKeyword("object"))
            throw TFormTextError(current_.Line, "'object' expected");
        TFormObject root = ParseObject(1);
        // A second top-level object is refused here as well.
        if (current_.Kind != TTokenKind::EndOfText)
            throw TFormTextError(current_.Line, "text after the end of the top-level object");
        return root;
    }

private:
    void Advance()
    {
        // Saved before the token is replaced, because ExpectLineEnd needs the line where the
        // consumed token ended.
        previousEndLine_ = current_.EndLine;
        current_ = lexer_.Next();
    }

    // Keywords arrive as ordinary names, and the whole text is compared: "End" closes an object,
    // but "End.X" is a property name.
    bool IsKeyword(std::string_view word) const
    {
        return current_.Kind == TTokenKind::Name && EqualsIgnoringCase(current_.Text, word);
    }

    bool IsSymbol(char c) const { return current_.Kind == TTokenKind::Symbol && current_.Text[0] == c; }

    // The end of the text counts as being on no line, so a final "end" needs no line feed after
    // it, and a value missing there is reported as missing.
    bool OnLine(int line) const { return current_.Kind != TTokenKind::EndOfText && current_.Line == line; }

    // Nothing more may follow on the line where the previous token ended.
    void ExpectLineEnd(const std::string& after) const
    {
        if (OnLine(previousEndLine_))
            throw TFormTextError(current_.Line, "unexpected text after " + after);
    }

    // A plain name (no dots) on the given line.
    std::string ExpectPlainName(int line, const std::string& message)
    {
        // Reports the given line rather than the current token's, which may stand several lines
        // further on.
        if (!OnLine(line) || current_.Kind != TTokenKind::Name || current_.Text.find('.') != std::string::npos)
            throw TFormTextError(line, message);
        // Moved out before Advance overwrites current_.
        std::string name = std::move(current_.Text);
        Advance();
        return name;
    }

    // Must be entered with current_ on the "object" keyword; returns with current_ on the token
    // after the matching "end". Properties and child objects may be mixed in the text but go to
    // separate lists. Repeated names are all kept.
    TFormObject ParseObject(int depth)
    {
        TFormObject object;
        object.Line = current_.Line;
        Advance();  // "object"
        object.Name = ExpectPlainName(object.Line, "object name expected after 'object'");
        if (!OnLine(object.Line) || !IsSymbol(':'))
            throw TFormTextError(object.Line, "':' expected after the object name " + object.Name);
        Advance();
        object.ClassName = ExpectPlainName(object.Line, "class name expected after '" + object.Name + ":'");
        ExpectLineEnd("the class name " + object.ClassName);
        for (;;) {
            // Names the object's own line. If a child lacks its "end", it takes its parent's, so a
            // single missing "end" is reported against the top-level object.
            if (current_.Kind == TTokenKind::EndOfText)
                throw TFormTextError(object.Line, "object " + object.Name + " has no 'end'");
            if (IsKeyword("end")) {
                Advance();
                ExpectLineEnd("'end'");
                return object;
            }
            if (IsKeyword("object")) {
                // depth is that of the object being read, with the root at 1. So 64 levels are
                // accepted, and the 65th is refused before the recursion.
                if (depth >= kMaxFormNesting)
                    throw TFormTextError(current_.Line,
                                         "objects nested more than " + std::to_string(kMaxFormNesting) + " deep");
                object.Children.push_back(ParseObject(depth + 1));
            } else if (current_.Kind == TTokenKind::Name) {
                object.Properties.push_back(ParseProperty());
            } else {
                throw TFormTextError(current_.Line, "property, object or 'end' expected");
            }
        }
    }

    TFormProperty ParseProperty()
    {
        TFormProperty property;
        property.Name = std::move(current_.Text);
        property.Line = current_.Line;
        Advance();
        if (!OnLine(property.Line) || !IsSymbol('='))
            throw TFormTextError(property.Line, "'=' expected after " + property.Name);
        Advance();
        // The value must start on the line of the name, even if a set or continued string then
        // runs on.
        if (!OnLine(property.Line))
            throw TFormTextError(property.Line, "missing value for " + property.Name);
        TFormValue& value = property.Value;
        switch (current_.Kind) {
        case TTokenKind::Integer:
            value.Kind = TFormValue::TKind::Integer;
            value.Integer = current_.Integer;
            Advance();
            break;
        // Unlike a set member, an identifier used as a value may contain dots.
        case TTokenKind::Name:
            value.Kind = TFormValue::TKind::Identifier;
            value.Text = std::move(current_.Text);
            Advance();
            break;
        case TTokenKind::String:
            value.Kind = TFormValue::TKind::String;
            value.Text = std::move(current_.Text);
            Advance();
            break;
        // A set has no token kind of its own: it starts with the '[' symbol, and other symbols are
        // refused.
        default:
            if (!IsSymbol('['))
                throw TFormTextError(property.Line, "bad value for " + property.Name);
            ParseSet(value);
            break;
        }
        // Compares with the line where the value ended, so text behind a ']' that closes a set
        // several lines down is caught too.
        ExpectLineEnd("the value of " + property.Name);
        return property;
    }

    void ParseSet(TFormValue& value)
    {
        // Kept for the messages about an unclosed set, which point to its '[' rather than to where
        // reading stopped.
        const int line = current_.Line;
        value.Kind = TFormValue::TKind::Set;
        Advance();  // '['
        // An empty set is accepted only in this form; after a comma the loop demands another name,
        // so "[a,]" is refused.
        if (IsSymbol(']')) {
            Advance();
            return;
        }
        for (;;) {
            if (current_.Kind == TTokenKind::EndOfText)
                throw TFormTextError(line, "set is not closed");
            if (current_.Kind != TTokenKind::Name || current_.Text.find('.') != std::string::npos)
                throw TFormTextError(current_.Line, "set member expected");
            value.Members.push_back(std::move(current_.Text));
            Advance();
            if (IsSymbol(']')) {
                Advance();
                return;
            }
            if (!IsSymbol(','))
                throw TFormTextError(line, "set is not closed");
            Advance();
        }
    }

    TLexer lexer_;
    TToken current_;
    int previousEndLine_ = 0;
};

}  // namespace

TFormObject ParseFormText(std::string_view text)
{
    // The temporary parser lives until the result has been returned, and the views it holds refer
    // to the caller's text.
    return TParser(text).ParseDescription();
}
