#include <gtest/gtest.h>

#include "cli/CliOutput.h"

namespace {

TEST(CliOutput, JsonKeepsShortNumbersAndRawUtf8)
{
    Json::Value doc(Json::objectValue);
    doc["version"] = VersionJson(3.4);
    doc["unknown"] = VersionJson(-1.0);
    doc["name"] = "\xe5\xae\x89\xe8\xa3\x85";  // two CJK characters
    const std::string text = JsonDocumentText(doc);
    EXPECT_NE(text.find("\"version\" : 3.4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"unknown\" : null"), std::string::npos) << text;
    EXPECT_NE(text.find("\xe5\xae\x89\xe8\xa3\x85"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_TRUE(VersionJson(0.0).isDouble());
}

TEST(CliOutput, VerdictTextIsSafeForATerminal)
{
    DeviceRecord record;
    record.verdict = IdentifyVerdict::UnsupportedModel;
    record.productName = u"Fake\x1b[2J\\";
    EXPECT_EQ(VerdictText(record), "the model \"Fake\\x1b[2J\\\\\" is not one this package supports");
}

}  // namespace

namespace {

TEST(CliOutput, TerminalSafeEscapesControls)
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalSafe(c.in), c.out);
}

}  // namespace
