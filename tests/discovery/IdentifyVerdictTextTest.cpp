// What each verdict of an identification says, in both front ends' words.
#include <gtest/gtest.h>

#include <limits>

#include "discovery/IdentifyVerdictText.h"

namespace {

// Defaults leave the product empty and both versions at -1.0, which the reasons show as "unknown"
// (or "(no product name)" for the model).
DeviceRecord Record(IdentifyVerdict verdict, std::string product = "", double tandril = -1.0, double nerid = -1.0)
{
    DeviceRecord record;
    record.verdict = verdict;
    record.productName = std::move(product);
    record.tandrilVersion = tandril;
    record.neridVersion = nerid;
    return record;
}

TEST(IdentifyVerdictText, EveryVerdictHasItsNameAndReason)
{
    struct Case {
        DeviceRecord record;
        const char* name;
        std::string text;
    };
    // The rows cover every verdict. For 3.0 and 3.5 only the platform part is listed, and 3.0
    // prints as "3". A NaN counts as unknown just as -1.0 does. With 3.3 and 3.4, both versions
    // meet the listed minimums, so the text falls back to "its versions".
    const Case cases[] = {
        {Record(IdentifyVerdict::Supported, "Vx 5500", 3.4, 3.5), "supported", "supported"},
        {Record(IdentifyVerdict::UnsupportedModel, "Other Printer 100"), "unsupported-model",
         "the model \"Other Printer 100\" is not one this package supports"},
        {Record(IdentifyVerdict::UnsupportedModel), "unsupported-model",
         "the model (no product name) is not one this package supports"},
        // The product name stands as the device sent it, in UTF-8.
        {Record(IdentifyVerdict::UnsupportedModel, "\xe5\xae\x89\x1b[2J"), "unsupported-model",
         "the model \"\xe5\xae\x89\x1b[2J\" is not one this package supports"},
        {Record(IdentifyVerdict::UnsupportedVersions, "Vx 5500", 3.0, 3.5), "unsupported-versions",
         "too old: platform version 3 (needs 3.3 or later)"},
        {Record(IdentifyVerdict::UnsupportedVersions, "Vx 5500", 3.3, 3.39), "unsupported-versions",
         "too old: command service version 3.39 (needs 3.4 or later)"},
        {Record(IdentifyVerdict::UnsupportedVersions, "Vx 5500", -1.0, std::numeric_limits<double>::quiet_NaN()),
         "unsupported-versions",
         "too old: platform version unknown (needs 3.3 or later) and command service version unknown (needs 3.4 or "
         "later)"},
        {Record(IdentifyVerdict::UnsupportedVersions, "Vx 5500", 3.3, 3.4), "unsupported-versions",
         "too old: its versions"},
        {Record(IdentifyVerdict::NoServiceAnswer, "Vx 5500"), "no-service-answer",
         "its installer service did not answer"},
        {Record(IdentifyVerdict::NotIdentified), "not-identified", "not identified (no answer by OSTRA or SNMP)"},
    };
    for (const Case& c : cases) {
        // Each failure message names the other field, so a failing row can be identified.
        EXPECT_STREQ(IdentifyVerdictName(c.record.verdict), c.name) << c.text;
        EXPECT_EQ(IdentifyVerdictText(c.record), c.text) << c.name;
    }
    // The NotIdentified text embeds this reason constant inside its parentheses.
    EXPECT_STREQ(kNotIdentifiedReason, "no answer by OSTRA or SNMP");
}

// A run in Chinese gives the reasons in Chinese too; the product name and
// the versions stand as the device wrote them.
TEST(IdentifyVerdictText, ReasonsInChinese)
{
    DeviceRecord model = Record(IdentifyVerdict::UnsupportedModel, "Other Printer 100");
    // The number 3.1 would print as "3.1"; the written text "3.10" must be the one that appears.
    DeviceRecord tenth = Record(IdentifyVerdict::UnsupportedVersions, "Vx 5500", 3.1, 3.5);
    tenth.tandrilVersionText = "3.10";
    DeviceRecord silent = Record(IdentifyVerdict::NoServiceAnswer, "Vx 5500");
    // The rows hold references to the records above, which outlive the array.
    const struct {
        const DeviceRecord& record;
        std::string text;
    } cases[] = {
        {model,
         "\xe6\xad\xa4\xe7\xa8\x8b\xe5\xba\x8f\xe5\x8c\x85\xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c\x81"
         "\xe5\x9e\x8b\xe5\x8f\xb7 \"Other Printer 100\""},
        {tenth,
         "\xe7\x89\x88\xe6\x9c\xac\xe8\xbf\x87\xe6\x97\xa7\xef\xbc\x9a\xe5\xb9\xb3\xe5\x8f\xb0"
         "\xe7\x89\x88\xe6\x9c\xac 3.10\xef\xbc\x88\xe9\x9c\x80\xe8\xa6\x81 3.3 "
         "\xe6\x88\x96\xe6\x9b\xb4\xe9\xab\x98\xe7\x89\x88\xe6\x9c\xac\xef\xbc\x89"},
        {silent,
         "\xe5\x85\xb6\xe5\xae\x89\xe8\xa3\x85\xe6\x9c\x8d\xe5\x8a\xa1\xe6\x97\xa0\xe5\xba\x94"
         "\xe7\xad\x94"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentifyVerdictText(c.record, Language::SimplifiedChinese), c.text);
        // English given explicitly must match the default, so a call without a language gives
        // English.
        EXPECT_EQ(IdentifyVerdictText(c.record, Language::English), IdentifyVerdictText(c.record));
    }
}

TEST(IdentifyVerdictText, VersionsForPeople)
{
    // Whole numbers drop the fraction (0.0 gives "0"); negative and infinite values are "unknown".
    EXPECT_EQ(VersionText(3.4), "3.4");
    EXPECT_EQ(VersionText(0.0), "0");
    EXPECT_EQ(VersionText(-1.0), "unknown");
    EXPECT_EQ(VersionText(std::numeric_limits<double>::infinity()), "unknown");
    // As the device wrote it; without a text, or while unknown, the number.
    EXPECT_EQ(VersionText(3.1, "3.10"), "3.10");
    EXPECT_EQ(VersionText(3.4, "3.4.1"), "3.4.1");
    EXPECT_EQ(VersionText(3.4, ""), "3.4");
    EXPECT_EQ(VersionText(-1.0, "x"), "unknown");

    // Both versions are below their minimums (3.1 < 3.3, 3.35 < 3.4), so both parts appear joined
    // by "and", each using its written text.
    DeviceRecord record = Record(IdentifyVerdict::UnsupportedVersions, "Vx 5500", 3.1, 3.35);
    record.tandrilVersionText = "3.10";
    record.neridVersionText = "3.35";
    EXPECT_EQ(IdentifyVerdictText(record),
              "too old: platform version 3.10 (needs 3.3 or later) and command service version 3.35 (needs 3.4 or "
              "later)");
}

}  // namespace
