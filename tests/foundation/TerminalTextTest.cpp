#include <gtest/gtest.h>

#include <string>

#include "foundation/TerminalText.h"

namespace {

TEST(TerminalText, TerminalSafeEscapesControls)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Office 2", "Office 2"},
        {"\xe5\xae\x89\xe8\xa3\x85", "\xe5\xae\x89\xe8\xa3\x85"},  // UTF-8 stays
        {"a\x1b]0;pwned\x07"
         "b",
         "a\\x1b]0;pwned\\x07b"},                                                    // window title
        {"x\r\n10.0.0.9 STATUS_SUCCEEDED", "x\\x0d\\x0a10.0.0.9 STATUS_SUCCEEDED"},  // forged line
        {"\x1b[2J", "\\x1b[2J"},                                                     // clear screen
        {"c1\xc2\x9b"
         "31m",
         "c1\\u009b31m"},         // C1 CSI
        {"bad\xff", "bad\\xff"},  // not UTF-8
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // Bidirectional controls: shown, never obeyed.
        {"abc\xe2\x80\xae"
         "fed",
         "abc\\u202efed"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        {"\xd8\x9c", "\\u061c"},
        {"\xe2\x80\x8e\xe2\x80\x8f", "\\u200e\\u200f"},
        {"\xe2\x80\x94", "\xe2\x80\x94"},  // an em dash stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalSafe(c.in), c.out);
}

TEST(TerminalText, LinesKeepTheirBreaksAndLoseTheirControls)
{
    EXPECT_EQ(TerminalSafeLines("Heading:\nEvil\x1b[31m (10.0.0.1)\r\nNext"),
              "Heading:\nEvil\\x1b[31m (10.0.0.1)\nNext");
    EXPECT_EQ(TerminalSafeLines(""), "");
    EXPECT_EQ(TerminalSafeLines("end\n"), "end\n");
}

TEST(TerminalText, JsonKeepsNoRawControl)
{
    struct Case {
        std::string in;
        std::string out;
    } const cases[] = {
        {"\"a\xc2\x9b"
         "b\"",
         "\"a\\u009bb\""},
        {"\"del\x7f\"", "\"del\\u007f\""},
        {"\"r\xe2\x80\xaeL\"", "\"r\\u202eL\""},
        {"\"\xe5\xae\x89 \xc2\xa0\"", "\"\xe5\xae\x89 \xc2\xa0\""},  // text and NBSP stay
        {"{\"k\": 1}\n", "{\"k\": 1}\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonControlsEscaped(c.in), c.out) << c.in;
}

TEST(TerminalText, DisplayWidthCountsColumnsNotBytes)
{
    struct Case {
        std::string text;
        std::size_t width;
    } const cases[] = {
        {"", 0},
        {"Vx-Device", 9},
        {"\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba", 6},  // CJK ideographs: 2 each
        {"\xe3\x81\x8b\xea\xb0\x80", 4},              // hiragana, hangul
        {"\xef\xbc\xa1\xef\xbc\x91", 4},              // fullwidth A and 1
        {"\xef\xbd\xb1", 1},                          // halfwidth katakana
        {"e\xcc\x81", 1},                             // e + combining acute
        {"a\xe2\x80\x8b"
         "b",
         2},                       // zero width space
        {"\xf0\x9f\x96\xa8", 1},   // printer emoji: narrow by default
        {"\xf0\x9f\x98\x80", 2},   // grinning face: wide
        {"\xf0\xa0\x80\x80", 2},   // ideograph of plane 2
        {"\xff\xfe", 2},           // bytes that are not UTF-8
        {"\xc3\xa9t\xc3\xa9", 3},  // Latin-1 letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(TerminalText, PadToDisplayWidthLinesUpColumns)
{
    // "打印机" takes six columns: it gets as many spaces as "abcdef".
    EXPECT_EQ(PadToDisplayWidth("\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba", 8, 2),
              "\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba    ");
    EXPECT_EQ(PadToDisplayWidth("abcdef", 8, 2), "abcdef    ");
    EXPECT_EQ(PadToDisplayWidth("abcdefghij", 8, 2), "abcdefghij  ");
    EXPECT_EQ(PadToDisplayWidth("abc", 3), "abc");
}

}  // namespace
