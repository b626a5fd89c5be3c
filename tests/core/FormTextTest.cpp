/*
 * Checks ParseFormText, which turns the text description of a window into a tree of TFormObject
 * nodes with properties, nested children and the line each one began on. The value tests go
 * through a helper that wraps a single property in a minimal object, while the layout tests parse
 * whole descriptions, including the program's own main window, and compare names, order and line
 * numbers. The error tests feed in malformed or cut text and compare both the line and the exact
 * message of the TFormTextError thrown. Nothing is shared between tests except constant strings
 * and small lookup helpers, so they can run in any order.
 */
#include "FormText.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using TKind = TFormValue::TKind;

// UTF-8 spelled out in bytes, so that the tests do not depend on the
// compiler's source character set.
const std::string kApply = "\xEC\xA0\x81\xEC\x9A\xA9";                            // U+C801 U+C6A9
const std::string kPreview = "\xEB\xAF\xB8\xEB\xA6\xAC\xEB\xB3\xB4\xEA\xB8\xB0";  // four syllables
const std::string kGulim = "\xEA\xB5\xB4\xEB\xA6\xBC";                            // a font name
const std::string kGrinningFace = "\xF0\x9F\x98\x80";                             // U+1F600

// The value of the one property of a one-object description.
TFormValue ValueOf(const std::string& propertyLine)
{
    const TFormObject form = ParseFormText("object Form1: TForm1\n  " + propertyLine + "\nend\n");
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one. The test therefore runs on, and the next line must cope with an
    // empty list itself: calling front() on it would be undefined.
    EXPECT_EQ(form.Properties.size(), 1u) << propertyLine;
    return form.Properties.empty() ? TFormValue{} : form.Properties.front().Value;
}

// A literal with NUL bytes inside, all of it.
template <std::size_t N>
std::string WithNul(const char (&text)[N])
{
    // N counts the NUL that ends the literal, so N - 1 drops just that one. Building the string
    // from the pointer alone would stop at the first NUL inside, and the cases that need such a
    // byte would test a shorter text instead.
    return std::string(text, N - 1);
}

// Returns the first property of that exact name, or nullptr. The pointer leads into the object's
// own list, so it is good only while that object lives unchanged. Dotted names are looked up
// whole, as in "Font.Height".
const TFormProperty* FindProperty(const TFormObject& object, const std::string& name)
{
    for (const TFormProperty& property : object.Properties)
        if (property.Name == name)
            return &property;
    return nullptr;
}

// The number of the first line of text that holds needle, counted from 1; 0 when none does.
int LineOf(const std::string& text, const std::string& needle)
{
    const std::size_t at = text.find(needle);
    if (at == std::string::npos)
        return 0;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Looks at direct children only and does not descend, so an item inside a popup menu has to be
// sought in the menu object. As with properties, the result points into the parent's list.
const TFormObject* FindChild(const TFormObject& object, const std::string& name)
{
    for (const TFormObject& child : object.Children)
        if (child.Name == name)
            return &child;
    return nullptr;
}

}  // namespace

// Covers both signs, leading zeros and the two ends of the 64-bit range. The lowest value matters
// on its own: 9223372036854775808 without its sign does not fit in int64, so a reader that
// converted the digits first and negated afterwards would refuse it.
TEST(FormTextValues, IntegersAreSignedAndSpanInt64)
{
    struct Case {
        const char* line;
        std::int64_t value;
    };
    for (const Case& c :
         {Case{"Left = 488", 488}, Case{"Left = 0", 0}, Case{"Font.Height = -13", -13}, Case{"Left = +7", 7},
          Case{"Left = 007", 7}, Case{"Big = 9223372036854775807", std::numeric_limits<std::int64_t>::max()},
          Case{"Small = -9223372036854775808", std::numeric_limits<std::int64_t>::min()}}) {
        // Adds the source line to every failure reported in this turn of the loop, including those
        // raised inside ValueOf.
        SCOPED_TRACE(c.line);
        const TFormValue value = ValueOf(c.line);
        EXPECT_EQ(value.Kind, TKind::Integer);
        EXPECT_EQ(value.Integer, c.value);
    }
}

TEST(FormTextValues, IdentifiersAndDottedNamesStandAsWritten)
{
    const TFormObject form = ParseFormText("object Form1: TForm1\n"
                                           "  BorderStyle = bsSingle\n"
                                           "  Visible = True\n"
                                           "  OnClick = Btn_ApplyClick\n"
                                           "  Bitmap.Resampler.Kind = _private2\n"
                                           "end\n");
    // Has to stop the test on a mismatch, since the loop below indexes four properties without
    // looking at the size again.
    ASSERT_EQ(form.Properties.size(), 4u);
    const char* const names[] = {"BorderStyle", "Visible", "OnClick", "Bitmap.Resampler.Kind"};
    const char* const values[] = {"bsSingle", "True", "Btn_ApplyClick", "_private2"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(form.Properties[i].Name, names[i]);
        // True is read as an identifier like any other word, not as a truth value. Likewise a
        // dotted name stays one flat string and does not make nested properties.
        EXPECT_EQ(form.Properties[i].Value.Kind, TKind::Identifier);
        EXPECT_EQ(form.Properties[i].Value.Text, values[i]);
    }
}

// A string value is the concatenation of its pieces: quoted runs, # codes written against them,
// and further strings after a plus sign. Each code is a Unicode code point stored as UTF-8. For
// example #51201 is 0xC801, whose bits split into 1100, 100000 and 000001 and give the bytes EC A0
// 81, the start of kApply.
TEST(FormTextValues, StringsJoinQuotedRunsCodesAndContinuedLines)
{
    struct Case {
        const char* name;
        std::string line;
        std::string text;
    };
    // The code cases sit on both sides of each change in UTF-8 length: 127 takes one byte and 128
    // two, 2047 two and 2048 three, 65535 three and 65536 four. Code zero is a legal character
    // here, although a raw NUL byte in the text is refused; its expected string needs the explicit
    // length 3, or it would end after the a.
    const Case cases[] = {
        {"plain", "Caption = 'Velmora Ver 1.0'", "Velmora Ver 1.0"},
        {"empty", "Caption = ''", ""},
        {"doubled quote", "Caption = 'It''s ''here'''", "It's 'here'"},
        {"only a quote", "Caption = ''''", "'"},
        {"codes", "Caption = #51201#50857", kApply},
        {"UTF-8 kept as bytes", "Caption = '" + kPreview + "'", kPreview},
        {"runs and codes alternate", "Caption = #65'bc'#68#69'f'", "AbcDEf"},
        {"line break codes", "Caption = 'one'#13#10'two'", "one\r\ntwo"},
        {"highest one-byte code", "Caption = #127", "\x7F"},
        {"lowest two-byte code", "Caption = #128", "\xC2\x80"},
        {"two-byte code", "Caption = #233", "\xC3\xA9"},
        {"highest two-byte code", "Caption = #2047", "\xDF\xBF"},
        {"lowest three-byte code", "Caption = #2048", "\xE0\xA0\x80"},
        {"highest three-byte code", "Caption = #65535", "\xEF\xBF\xBF"},
        {"lowest four-byte code", "Caption = #65536", "\xF0\x90\x80\x80"},
        {"code beyond the BMP", "Caption = #128512", kGrinningFace},
        {"highest code point", "Caption = #1114111", "\xF4\x8F\xBF\xBF"},
        {"code zero", "Caption = 'a'#0'b'", std::string("a\0b", 3)},
        {"comment marks inside quotes", "Caption = '// not a comment'", "// not a comment"},
        {"tab inside quotes", "Caption = 'a\tb'", "a\tb"},
        {"continued", "Caption = 'abc' +\n    'def'", "abcdef"},
        {"continued twice with codes", "Caption = 'a' +\n  #66 +\n  'c'#68", "aBcD"},
        {"continued past comment and blank line", "Caption = 'a' + // more\n\n  'b'", "ab"},
        {"joined on one line", "Caption = 'a' + 'b'", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFormValue value = ValueOf(c.line);
        EXPECT_EQ(value.Kind, TKind::String);
        EXPECT_EQ(value.Text, c.text);
    }
}

// An empty pair of brackets still gives a value of kind Set, just without members. Spaces around
// commas do not count, and after a comma the list may go on to the next line.
TEST(FormTextValues, SetsListTheirMembersInOrder)
{
    struct Case {
        const char* line;
        std::vector<std::string> members;
    };
    for (const Case& c :
         {Case{"BorderIcons = [biSystemMenu, biMinimize]", {"biSystemMenu", "biMinimize"}},
          Case{"Options = [bffReturnOnlyDirs]", {"bffReturnOnlyDirs"}}, Case{"Anchors = []", {}},
          Case{"Anchors = [ ]", {}}, Case{"Anchors = [akLeft,akTop , akRight]", {"akLeft", "akTop", "akRight"}},
          Case{"Anchors = [akLeft,\n    akTop]", {"akLeft", "akTop"}}}) {
        SCOPED_TRACE(c.line);
        const TFormValue value = ValueOf(c.line);
        EXPECT_EQ(value.Kind, TKind::Set);
        EXPECT_EQ(value.Members, c.members);
    }
}

// The program's own description: every object and property on its line, in
// the order of the text.
TEST(FormTextLayout, ReadsTheMainWindowWithItsObjectsInOrder)
{
    // Expected line numbers are searched for in the text itself and not written as constants, so
    // inserting or moving lines in the description does not break the test by itself.
    const std::string text = MainFormText();
    const TFormObject form = ParseFormText(text);
    EXPECT_EQ(form.Name, "Win_Main");
    EXPECT_EQ(form.ClassName, "TWin_Main");
    EXPECT_EQ(form.Line, LineOf(text, "object Win_Main: TWin_Main"));
    ASSERT_FALSE(form.Properties.empty());
    EXPECT_EQ(form.Properties.front().Name, "Left");
    for (const TFormProperty& property : form.Properties) {
        SCOPED_TRACE(property.Name);
        // The needle starts with the line break before the property, so that exactly two spaces of
        // indent are matched and a property of the same name in a nested object is passed over.
        // LineOf then gives the line before, hence the + 1.
        EXPECT_EQ(property.Line, LineOf(text, "\n  " + property.Name + " =") + 1);
    }

    const TFormProperty* icons = FindProperty(form, "BorderIcons");
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->Value.Members, (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
    const TFormProperty* font = FindProperty(form, "Font.Name");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Value.Text, kGulim);
    ASSERT_NE(FindProperty(form, "Font.Height"), nullptr);
    EXPECT_EQ(FindProperty(form, "Font.Height")->Value.Integer, -13);

    // Every object of the text's second level, in order, each on its line.
    int children = 0;
    // Two spaces after the break select direct children: the top-level object has no indent and
    // deeper ones have more. The search resumes at at + 1 so that it does not find the same place
    // again, and the count is independent of the parser.
    for (std::size_t at = text.find("\n  object "); at != std::string::npos; at = text.find("\n  object ", at + 1))
        ++children;
    ASSERT_EQ(form.Children.size(), static_cast<std::size_t>(children));
    for (std::size_t i = 0; i < form.Children.size(); ++i) {
        const TFormObject& child = form.Children[i];
        SCOPED_TRACE(child.Name);
        // This needle begins with the object's own text and not with a line break, so no
        // correction by one is needed here.
        EXPECT_EQ(child.Line, LineOf(text, "object " + child.Name + ": " + child.ClassName));
        // The lines must rise strictly, which shows that the children keep the order of the text.
        // The first child has no predecessor to compare with.
        if (i > 0) {
            EXPECT_GT(child.Line, form.Children[i - 1].Line);
        }
    }

    const TFormObject* apply = FindChild(form, "Btn_Apply");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->ClassName, "TSpeedButton");
    EXPECT_EQ(FindProperty(*apply, "Caption")->Value.Text, kApply);
    EXPECT_EQ(FindProperty(*apply, "OnClick")->Line, LineOf(text, "OnClick = Btn_ApplyClick"));
    ASSERT_NE(FindChild(form, "Label1"), nullptr);
    EXPECT_EQ(FindProperty(*FindChild(form, "Label1"), "Caption")->Value.Text, kPreview);

    const TFormObject* popup = FindChild(form, "Popup_Tray");
    ASSERT_NE(popup, nullptr);
    // Guards the two indexed accesses that follow, and shows that the menu items went into the
    // menu and not into the window's list.
    ASSERT_EQ(popup->Children.size(), 2u);
    EXPECT_EQ(popup->Children[0].Name, "Popup_Open");
    EXPECT_EQ(popup->Children[0].Line, LineOf(text, "object Popup_Open: TMenuItem"));
    EXPECT_EQ(popup->Children[1].Name, "Popup_Close");
    EXPECT_EQ(FindProperty(popup->Children[1], "OnClick")->Value.Text, "Popup_CloseClick");
    EXPECT_EQ(FindProperty(popup->Children[1], "OnClick")->Line, LineOf(text, "OnClick = Popup_CloseClick"));
    EXPECT_TRUE(popup->Children[1].Children.empty());
    EXPECT_NE(FindChild(form, "Browse_Image"), nullptr);
}

// What is skipped must still count as lines, and CR LF must count as one break. The text also
// mixes upper and lower case in object and end, indents with a tab, puts a space before the colon
// and ends without a line break.
TEST(FormTextLayout, CommentsBlankLinesCrLfAndByteOrderMarkAreSkipped)
{
    const TFormObject form = ParseFormText("\xEF\xBB\xBF// heading\r\n"
                                           "\r\n"
                                           "OBJECT Form1 : TForm1 // the window\r\n"
                                           "\tLeft = 3 // pixels\r\n"
                                           "  // object Hidden: TNothing\r\n"
                                           "  Object Child: TPanel\r\n"
                                           "  End\r\n"
                                           "End // done");
    EXPECT_EQ(form.Line, 3);
    ASSERT_EQ(form.Properties.size(), 1u);
    EXPECT_EQ(form.Properties[0].Line, 4);
    EXPECT_EQ(form.Properties[0].Value.Integer, 3);
    ASSERT_EQ(form.Children.size(), 1u);
    EXPECT_EQ(form.Children[0].Name, "Child");
    EXPECT_EQ(form.Children[0].Line, 6);
}

TEST(FormTextLayout, LinesCountFromTheStartOfEachValue)
{
    const TFormObject form = ParseFormText("object A: TA\n"
                                           "  Caption = 'one' +\n"
                                           "    'two'\n"
                                           "  Anchors = [akLeft,\n"
                                           "    akTop]\n"
                                           "  Left = 1\n"
                                           "end\n");
    ASSERT_EQ(form.Properties.size(), 3u);
    EXPECT_EQ(form.Properties[0].Line, 2);
    EXPECT_EQ(form.Properties[1].Line, 4);
    EXPECT_EQ(form.Properties[2].Line, 6);
}

// The limit is inclusive: exactly kMaxFormNesting objects, counting the top-level one, must be
// accepted. The table of errors below holds the other side, with one object more.
TEST(FormTextLayout, NestingUpToTheLimitIsRead)
{
    std::string text;
    for (int i = 0; i < kMaxFormNesting; ++i)
        text += "object O" + std::to_string(i) + ": TPanel\n";
    for (int i = 0; i < kMaxFormNesting; ++i)
        text += "end\n";
    const TFormObject form = ParseFormText(text);
    const TFormObject* deepest = &form;
    // Starts at 1 because the form itself is the first level. Every object but the innermost has a
    // single child, so following front() visits the whole chain.
    int depth = 1;
    while (!deepest->Children.empty()) {
        deepest = &deepest->Children.front();
        ++depth;
    }
    EXPECT_EQ(depth, kMaxFormNesting);
    // Object number i stands on line i + 1, so the innermost, number kMaxFormNesting - 1, is on
    // the line equal to the limit.
    EXPECT_EQ(deepest->Line, kMaxFormNesting);
}

TEST(FormTextErrors, MalformedTextNamesTheLineAndTheFault)
{
    // Uses <= to open one object more than is allowed, and writes no end at all. The refusal must
    // therefore come on opening that object, at line kMaxFormNesting + 1; a reader that checked
    // later would complain of a missing end instead.
    std::string tooDeep;
    for (int i = 0; i <= kMaxFormNesting; ++i)
        tooDeep += "object O" + std::to_string(i) + ": TPanel\n";
    struct Case {
        const char* name;
        std::string text;
        int line;
        std::string message;
    };
    const Case cases[] = {
        {"empty text", "", 1, "no object in the text"},
        {"only comments", "// nothing\n\n", 3, "no object in the text"},
        {"not an object", "Left = 1\n", 1, "'object' expected"},
        {"unterminated string", "object A: TA\n  Left = 1\n  Caption = 'abc\nend\n", 3, "unterminated string"},
        {"unterminated at the end", "object A: TA\n  Caption = 'abc", 2, "unterminated string"},
        {"unterminated by CR LF", "object A: TA\r\n  Caption = 'abc\r\nend\r\n", 2, "unterminated string"},
        {"unterminated after a doubled quote", "object A: TA\n  Caption = 'it''\nend\n", 2, "unterminated string"},
        {"missing end", "object A: TA\n  object B: TB\n    Left = 1\n  end\n", 1, "object A has no 'end'"},
        {"missing inner end", "object A: TA\n  object B: TB\n    Left = 1\n", 2, "object B has no 'end'"},
        {"second object", "object A: TA\nend\nobject B: TB\nend\n", 3, "text after the end of the top-level object"},
        {"extra end", "object A: TA\nend\nend\n", 3, "text after the end of the top-level object"},
        {"text after end", "object A: TA\nend Left\n", 2, "unexpected text after 'end'"},
        {"letters after digits", "object A: TA\n  Left = 12abc\nend\n", 2, "bad number '12abc'"},
        {"fraction", "object A: TA\n  Left = 12.5\nend\n", 2, "bad number '12.5'"},
        {"int64 overflow", "object A: TA\n  Left = 9223372036854775808\nend\n", 2,
         "number out of range '9223372036854775808'"},
        {"negative overflow", "object A: TA\n  Left = -9223372036854775809\nend\n", 2,
         "number out of range '-9223372036854775809'"},
        {"sign alone", "object A: TA\n  Left = - 3\nend\n", 2, "unexpected character '-'"},
        {"code above Unicode", "object A: TA\n  Caption = #1114112\nend\n", 2,
         "character code above the Unicode range"},
        {"very long code", "object A: TA\n  Caption = 'a'#99999999999999999999999\nend\n", 2,
         "character code above the Unicode range"},
        {"high surrogate", "object A: TA\n  Caption = #55296\nend\n", 2,
         "character code #55296 is a surrogate, not a character"},
        {"low surrogate", "object A: TA\n  Caption = 'x'#57343\nend\n", 2,
         "character code #57343 is a surrogate, not a character"},
        {"hash without digits", "object A: TA\n  Caption = 'x'#\nend\n", 2, "character code expected after '#'"},
        {"missing equals sign", "object A: TA\n  Caption 'x'\nend\n", 2, "'=' expected after Caption"},
        {"equals sign on the next line", "object A: TA\n  Caption\n  = 'x'\nend\n", 2, "'=' expected after Caption"},
        {"missing value", "object A: TA\n  Caption =\n  Left = 1\nend\n", 2, "missing value for Caption"},
        {"missing value at the end", "object A: TA\n  Caption =", 2, "missing value for Caption"},
        {"bad value", "object A: TA\n  Caption = ,\nend\n", 2, "bad value for Caption"},
        {"two properties on a line", "object A: TA\n  Left = 1 Top = 2\nend\n", 2,
         "unexpected text after the value of Left"},
        {"string then name", "object A: TA\n  Caption = 'a' b\nend\n", 2, "unexpected text after the value of Caption"},
        {"nothing after plus", "object A: TA\n  Caption = 'a' +\n  Left = 1\nend\n", 3, "string expected after '+'"},
        {"set not closed at the end", "object A: TA\n  Anchors = [akLeft, akTop\n", 2, "set is not closed"},
        {"set not closed before the next line", "object A: TA\n  Anchors = [akLeft\n  Left = 1\nend\n", 2,
         "set is not closed"},
        {"set with a trailing comma", "object A: TA\n  Anchors = [akLeft,]\nend\n", 2, "set member expected"},
        {"set without commas", "object A: TA\n  Anchors = [akLeft akTop]\nend\n", 2, "set is not closed"},
        {"number in a set", "object A: TA\n  Anchors = [12]\nend\n", 2, "set member expected"},
        {"bad dotted name", "object A: TA\n  Font..Height = 1\nend\n", 2, "bad name 'Font..Height'"},
        {"name ending in a dot", "object A: TA\n  Font. = 1\nend\n", 2, "bad name 'Font.'"},
        {"object without name", "object : TA\nend\n", 1, "object name expected after 'object'"},
        {"object without colon", "object A TA\nend\n", 1, "':' expected after the object name A"},
        {"object without class", "object A:\n  Left = 1\nend\n", 1, "class name expected after 'A:'"},
        {"text after the class", "object A: TA Left = 1\nend\n", 1, "unexpected text after the class name TA"},
        {"number in place of a property", "object A: TA\n  12 = 3\nend\n", 2, "property, object or 'end' expected"},
        {"nested too deep", tooDeep, kMaxFormNesting + 1, "objects nested more than 64 deep"},
        {"NUL byte between tokens", WithNul("object A: TA\n  Left = 1\0\nend\n"), 2, "NUL byte in the text"},
        {"NUL byte in a string", WithNul("object A: TA\n  Caption = 'a\0b'\nend\n"), 2, "NUL byte in the text"},
        {"NUL byte in a comment", WithNul("object A: TA // a\0b\nend\n"), 1, "NUL byte in the text"},
        {"stray continuation byte", "object A: TA\n  Caption = 'a\x80'\nend\n", 2, "invalid UTF-8 in a string"},
        {"Latin-1 text", "object A: TA\n\n  Caption = 'caf\xE9'\nend\n", 3, "invalid UTF-8 in a string"},
        {"overlong form", "object A: TA\n  Caption = '\xC0\xAF'\nend\n", 2, "invalid UTF-8 in a string"},
        {"encoded surrogate", "object A: TA\n  Caption = '\xED\xA0\x80'\nend\n", 2, "invalid UTF-8 in a string"},
        {"above U+10FFFF", "object A: TA\n  Caption = '\xF4\x90\x80\x80'\nend\n", 2, "invalid UTF-8 in a string"},
        {"sequence cut by the quote", "object A: TA\n  Caption = '\xEC\xA0'\nend\n", 2, "invalid UTF-8 in a string"},
        {"sequence cut by the end", "object A: TA\n  Caption = '\xEC\xA0", 2, "invalid UTF-8 in a string"},
        {"UTF-8 outside quotes", "object A: TA\n  Caption = \xEC\xA0\x81\nend\n", 2, "unexpected byte 0xEC"},
        {"control character", "object A: TA\n  Left = 1\x01\nend\n", 2, "unexpected byte 0x01"},
        {"lowest printable character", "object A: TA\n  Left = 1 !\nend\n", 2, "unexpected character '!'"},
        {"highest printable character", "object A: TA\n  Left = 1 ~\nend\n", 2, "unexpected character '~'"},
        {"delete character", "object A: TA\n  Left = 1\x7F\nend\n", 2, "unexpected byte 0x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain try block is used because the thrown object is examined afterwards. Only
        // TFormTextError is caught, so an exception of an unrelated type ends the test as a
        // failure.
        try {
            ParseFormText(c.text);
            // Records the failure without leaving the test, so that the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const TFormTextError& error) {
            EXPECT_EQ(error.Line(), c.line);
            EXPECT_EQ(error.Message(), "Form description, line " + std::to_string(c.line) + ": " + c.message);
        }
    }
}

TEST(FormTextErrors, IsTheProgramsErrorType)
{
    // Catches by the base type, as code that knows nothing of form descriptions would, and expects
    // the complete message with its line number to be available there.
    try {
        ParseFormText("object A: TA\n  Caption = 'abc\nend\n");
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Form description, line 2: unterminated string");
    }
}

// Every cut of the description before its last "end" is an error, and the
// reader stops at the cut although the bytes after it would complete the text.
TEST(FormTextErrors, EveryTruncatedDescriptionIsRefusedWithoutReadingPastItsEnd)
{
    const std::string whole = MainFormText();
    // The last "end" closes the top-level object, so any shorter text leaves at least that object
    // open, even if the cut falls just after the end of a nested one.
    const std::size_t lastEnd = whole.rfind("end");
    ASSERT_NE(lastEnd, std::string::npos);
    // The longest text tried is one byte short of complete and stops after "en". Length 0, an
    // empty text, is included.
    for (std::size_t length = 0; length < lastEnd + 3; ++length) {
        SCOPED_TRACE(length);
        // The view shares the buffer of whole, so the byte after the cut is the real next
        // character. Copying the piece into a string would put a NUL there and hide a reader that
        // runs too far.
        EXPECT_THROW(ParseFormText(std::string_view(whole.data(), length)), TFormTextError);
    }
    // Shows that the bound of the loop is exact: one byte more and the text is accepted, even
    // without a line break after it.
    EXPECT_NO_THROW(ParseFormText(std::string_view(whole.data(), lastEnd + 3)));
}
