/*
 * Checks the conversions between narrow byte strings and UTF-16 in both directions. Fixed samples
 * must round-trip exactly. Bad input bytes turn into U+FFFD on the way in, and characters a code
 * page cannot hold turn into '?' on the way out. An unknown code page fails and leaves the output
 * argument as it was. CODE_PAGE_ANSI follows the process locale, so the tests that use it set the
 * C locale first, and the last test checks the UTF-8 helpers directly.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// One round-trip sample: bytes in codePage must decode to exactly text, and text must encode back
// to exactly bytes, so each sample needs a byte form that the encoder itself would produce.
struct Sample {
    unsigned codePage;
    std::string bytes;
    std::u16string text;
};

class CodePageSampleTest : public ::testing::TestWithParam<Sample> {};

TEST_P(CodePageSampleTest, ConvertsBothWays)
{
    const Sample& s = GetParam();
    std::u16string wide;
    // ASSERT ends the case when the conversion fails, so the comparison never runs against an
    // output the call did not fill.
    ASSERT_TRUE(MultiByteToWide(s.codePage, s.bytes, wide));
    EXPECT_EQ(wide, s.text);
    std::string narrow;
    ASSERT_TRUE(WideToMultiByte(s.codePage, s.text, narrow));
    EXPECT_EQ(narrow, s.bytes);
}

// The last sample checks that empty input still reports success and yields empty output.
INSTANTIATE_TEST_SUITE_P(Samples, CodePageSampleTest,
                         ::testing::Values(
                             // "中文" in GB18030, plus a four-byte sequence for U+20000.
                             Sample {54936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
                             Sample {54936, "\x95\x32\x82\x36", u"\U00020000"},
                             // "テスト" and a half-width katakana in Shift-JIS (CP932).
                             Sample {932, "\x83\x65\x83\x58\x83\x67", u"\u30C6\u30B9\u30C8"},
                             Sample {932, "A\xB1", u"A\uFF71"}, Sample {949, "\xC7\xD1", u"\uD55C"},
                             Sample {950, "\xA4\xA4", u"\u4E2D"}, Sample {437, "\x82", u"\u00E9"},
                             Sample {CODE_PAGE_UTF8, "\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u4E2D\U0001F600"},
                             Sample {CODE_PAGE_UTF8, "", u""}));

TEST(CodePageTest, InvalidInputBytesBecomeReplacementCharacters)
{
    struct Case {
        unsigned codePage;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {CODE_PAGE_UTF8,
         "a\xFF"
         "b",
         u"a\uFFFD"
         "b"},
        {CODE_PAGE_UTF8, "ab\xE4\xB8", u"ab\uFFFD\uFFFD"},  // cut at the end
        {932, "x\x83", u"x\uFFFD"},
        {CODE_PAGE_ANSI, "caf\xE9", u"caf\uFFFD"},  // C locale: ASCII
    };
    // Set before the loop because the CODE_PAGE_ANSI case decodes with the locale's character set;
    // under the C locale a byte above the ASCII range has no mapping and becomes U+FFFD.
    std::setlocale(LC_ALL, "C");
    for (const Case& c : cases) {
        std::u16string wide;
        ASSERT_TRUE(MultiByteToWide(c.codePage, c.bytes, wide));
        EXPECT_EQ(wide, c.expected) << c.codePage;
    }
}

// One '?' stands for each code point, not for each UTF-16 unit. A lone surrogate sent to UTF-8
// also becomes '?', whereas Utf16ToUtf8 at the end of the file gives the encoded replacement
// character.
TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks)
{
    std::setlocale(LC_ALL, "C");
    struct Case {
        unsigned codePage;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {CODE_PAGE_ANSI, u"caf\u00E9!", "caf?!"},
        {CODE_PAGE_ANSI, u"\U0001F600x", "?x"},  // a surrogate pair is one character
        {437, u"\u4E2D\u00E9", "?\x82"},
        {932, u"A\u4E2D\uD55C", "A\x92\x86?"},
        {CODE_PAGE_UTF8,
         u"a\xD800"
         "b",
         "a?b"},  // a lone surrogate
    };
    for (const Case& c : cases) {
        std::string narrow;
        ASSERT_TRUE(WideToMultiByte(c.codePage, c.text, narrow));
        EXPECT_EQ(narrow, c.expected) << c.codePage;
    }
}

// 5000 copies of three characters make 15000 UTF-16 units of mixed widths, so a character split
// where the converter's chunks meet would show up as a mismatch on the way back.
TEST(CodePageTest, LongTextCrossesInternalChunks)
{
    std::u16string text;
    for (int i = 0; i < 5000; ++i)
        text += u"\u4E2D\u00E9a";
    std::string bytes;
    ASSERT_TRUE(WideToMultiByte(54936, text, bytes));
    std::u16string back;
    ASSERT_TRUE(MultiByteToWide(54936, bytes, back));
    EXPECT_EQ(back, text);
}

TEST(CodePageTest, AnsiFollowsTheLocaleCharset)
{
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(CodePageCharset(CODE_PAGE_ANSI), "ANSI_X3.4-1968");
    // Hosts may lack C.UTF-8, so that part is skipped rather than failed. A failed setlocale
    // leaves the C locale in place, and the reset at the end restores it after a successful
    // switch.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "C.UTF-8 locale not available";
    std::u16string wide;
    ASSERT_TRUE(MultiByteToWide(CODE_PAGE_ANSI, "caf\xC3\xA9", wide));
    EXPECT_EQ(wide, u"caf\u00E9");
    std::setlocale(LC_ALL, "C");
}

// Both directions must return false for an unknown code page without writing to the output.
TEST(CodePageTest, UnknownCodePageFails)
{
    std::u16string wide = u"kept";
    EXPECT_FALSE(MultiByteToWide(12345, "abc", wide));
    EXPECT_EQ(wide, u"kept");
    std::string narrow = "kept";
    EXPECT_FALSE(WideToMultiByte(12345, u"abc", narrow));
    EXPECT_EQ(narrow, "kept");
}

TEST(CodePageTest, Utf8EdgesReplaceInvalidInput)
{
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    // Each byte of the overlong pair gets its own U+FFFD, giving two.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"
                          "x"),
              u"\uFFFD"
              "x");  // encoded surrogate
    // MultiByteToWide gives two U+FFFD for this same cut sequence in the test above, but this
    // helper gives one for the whole truncated sequence.
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8"), u"\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    // A lone low surrogate is written as the three-byte UTF-8 form of U+FFFD, not dropped.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
