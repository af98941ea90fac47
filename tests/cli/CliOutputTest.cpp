/*
 * Checks the CLI's output helpers. The JSON text keeps 3.4 short, writes null for a negative
 * version, passes UTF-8 through raw and ends in a newline. A product name in a verdict is escaped
 * before it reaches a terminal.
 */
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
    record.productName = "Fake\x1b[2J\\";
    // The escape byte appears as the text \x1b and the backslash is doubled.
    EXPECT_EQ(VerdictText(record), "the model \"Fake\\x1b[2J\\\\\" is not one this package supports");
}

}  // namespace
