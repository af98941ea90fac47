/*
 * Tests the generic CSV code. ParseCsv splits text into rows of fields and records the line each
 * row starts on. CsvQuote and CsvLine write fields back, and IsValidUtf8 checks byte strings.
 * Parse errors name the line but never quote field content.
 */
#include <gtest/gtest.h>

#include "jobs/Csv.h"

namespace {

CsvDocument MustParse(const std::string& text)
{
    CsvDocument doc;
    std::string error;
    EXPECT_TRUE(ParseCsv(text, doc, error)) << error;
    return doc;
}

TEST(CsvParse, QuotingRules)
{
    const CsvDocument doc = MustParse("a,\"b,c\",\"say \"\"hi\"\"\"\n"
                                      "\"multi\nline\",,\"\"\n");
    ASSERT_EQ(doc.rows.size(), 2u);
    EXPECT_EQ(doc.rows[0], (CsvRow {"a", "b,c", "say \"hi\""}));
    EXPECT_EQ(doc.rows[1], (CsvRow {"multi\nline", "", ""}));
    EXPECT_EQ(doc.lines[1], 2u);
}

TEST(CsvParse, BomCrlfBlankLinesAndMissingFinalNewline)
{
    const CsvDocument doc = MustParse("\xEF\xBB\xBFh1,h2\r\n\r\nx,y\r\n\n1,2");
    ASSERT_EQ(doc.rows.size(), 3u);
    EXPECT_EQ(doc.rows[0], (CsvRow {"h1", "h2"}));
    EXPECT_EQ(doc.rows[1], (CsvRow {"x", "y"}));
    EXPECT_EQ(doc.rows[2], (CsvRow {"1", "2"}));
    EXPECT_EQ(doc.lines[2], 5u);
}

TEST(CsvParse, CrlfInsideQuotesIsKept)
{
    // CRLF inside quotes is kept as data, while a bare CR outside quotes is an error in the next
    // test.
    const CsvDocument doc = MustParse("\"a\r\nb\",c\r\n");
    ASSERT_EQ(doc.rows.size(), 1u);
    EXPECT_EQ(doc.rows[0][0], "a\r\nb");
}

TEST(CsvParse, MalformedDocumentsNameTheLineButNotTheContent)
{
    struct Case {
        const char* text;
        const char* lineText;
    };
    const Case cases[] = {
        {"a,b\n\"secret,c\n", "line 2"},     // unterminated quote
        {"a,b\nse\"cret,c\n", "line 2"},     // quote inside unquoted field
        {"a,b\n\"secret\"x,c\n", "line 2"},  // text after closing quote
        {"a,b\rc,d\n", "line 1"},            // bare CR
        {"a,b\nsecret\xff,c\n", "line 2"},   // not UTF-8
        {"a,\"\xc0\xaf\"\n", "line 1"},      // overlong form
    };
    for (const Case& c : cases) {
        CsvDocument doc;
        std::string error;
        EXPECT_FALSE(ParseCsv(c.text, doc, error)) << c.text;
        EXPECT_NE(error.find(c.lineText), std::string::npos) << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(CsvParse, NulByteIsRefusedInAnyField)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL, which a plain char literal would end at. A NUL fails
    // whether unquoted, quoted or at the very start.
    for (const std::string& text : {"a,b\n10.0.0.1,se\0cret\n"s, "a,b\n10.0.0.1,\"se\0cret\"\n"s, "\0a,b\n"s}) {
        CsvDocument doc;
        std::string error;
        EXPECT_FALSE(ParseCsv(text, doc, error));
        EXPECT_NE(error.find("NUL"), std::string::npos) << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(CsvWrite, QuotesOnlyWhatNeedsItAndRoundTrips)
{
    EXPECT_EQ(CsvQuote("plain"), "plain");
    EXPECT_EQ(CsvQuote("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvQuote("say \"x\""), "\"say \"\"x\"\"\"");
    // A leading blank is quoted so it survives a round trip.
    EXPECT_EQ(CsvQuote(" lead"), "\" lead\"");

    const CsvRow row = {"Office \"2\"", "a,b", "line1\nline2", "", "\xe6\x89\x93"};
    const std::string line = CsvLine(row);
    // CsvLine ends each row with CRLF.
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    const CsvDocument doc = MustParse(line);
    ASSERT_EQ(doc.rows.size(), 1u);
    EXPECT_EQ(doc.rows[0], row);
}

TEST(Utf8, ValidationTable)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The invalid cases are, in order, a truncated sequence, a lone continuation byte, an encoded
    // surrogate, a code point above U+10FFFF and an overlong form.
    const Case cases[] = {
        {"", true},
        {"abc", true},
        {"\xe5\xae\x89\xe8\xa3\x85", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xe5\xae", false},
        {"\x80", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\xe0\x80\xaf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
