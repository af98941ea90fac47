// The strict reading of the application list that decides whether a device
// already runs the version asked for: only a well-formed list that names
// application 56 once, enabled at exactly that text, leaves a device alone.
#include <gtest/gtest.h>

#include <string>

#include "foundation/CauseText.h"
#include "foundation/TerminalText.h"
#include "platform/CodePage.h"
#include "protocol/AppListProof.h"
#include "protocol/CommandDocument.h"

namespace {

// A getApplicationList reply whose parameter object is `param` (JSON text).
Json::Value Reply(const std::string& param)
{
    Json::Value reply;
    // Wraps param as the only element of replyParam, after a commandName element. If the text
    // fails to parse, EXPECT_TRUE records that and returns the empty value, so the case fails at
    // its own checks too.
    const std::string text = R"({"reply":[{"commandName":"getApplicationList"},{"replyParam":[)" + param + R"(]}]})";
    EXPECT_TRUE(ParseJsonText(text, reply)) << text;
    return reply;
}

TEST(AppListProofTest, OnlyAWellFormedUnambiguousListProvesTheVersion)
{
    // Entries past num are never read, so with num 1 a second entry 56 is ignored, while with num
    // 2 it makes the list untrusted whichever of the two is enabled. Type checks cover every entry
    // up to num, not only entry 56, so another application's enable of 0 also spoils the list. A
    // float such as 56.0 or 1.0 counts as the wrong type, and so does an appNo above 32 bits.
    const struct {
        const char* name;
        const char* param;
        bool upToDate;
        const char* detail;  // the run's detail in English; "" for none
    } cases[] = {
        // Lists that prove the version.
        {"the version, enabled", R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"}]})", true, ""},
        {"after another application and a null",
         R"({"num":3,"applist":[{"appNo":12,"enable":false,"version":"7"},null,{"appNo":56,"enable":true,"version":"2.4.1"}]})",
         true, ""},
        {"a second entry beyond num is not looked at",
         R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"},{"appNo":56,"enable":false,"version":"1.0"}]})",
         true, ""},
        // Well-formed lists that say otherwise.
        {"disabled", R"({"num":1,"applist":[{"appNo":56,"enable":false,"version":"2.4.1"}]})", false, ""},
        {"other text, same number", R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":"2.4.10"}]})", false,
         ""},
        {"a NUL after the version", R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":"2.4.1\u0000evil"}]})",
         false, ""},
        {"not listed", R"({"num":1,"applist":[{"appNo":12,"enable":true,"version":"2.4.1"}]})", false, ""},
        {"num zero", R"({"num":0,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"}]})", false, ""},
        // Lists that prove nothing.
        {"two entries 56, enabled first",
         R"({"num":2,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"},{"appNo":56,"enable":false,"version":"1.0"}]})",
         false, "application list not trusted: two entries for application 56"},
        {"two entries 56, enabled second",
         R"({"num":2,"applist":[{"appNo":56,"enable":false,"version":"1.0"},{"appNo":56,"enable":true,"version":"2.4.1"}]})",
         false, "application list not trusted: two entries for application 56"},
        {"enable as 1", R"({"num":1,"applist":[{"appNo":56,"enable":1,"version":"2.4.1"}]})", false,
         "application list not trusted: field enable has the wrong type"},
        {"enable as \"true\"", R"({"num":1,"applist":[{"appNo":56,"enable":"true","version":"2.4.1"}]})", false,
         "application list not trusted: field enable has the wrong type"},
        {"enable missing", R"({"num":1,"applist":[{"appNo":56,"version":"2.4.1"}]})", false,
         "application list not trusted: field enable is missing"},
        {"appNo as a string", R"({"num":1,"applist":[{"appNo":"56","enable":true,"version":"2.4.1"}]})", false,
         "application list not trusted: field appNo has the wrong type"},
        {"appNo as 56.0", R"({"num":1,"applist":[{"appNo":56.0,"enable":true,"version":"2.4.1"}]})", false,
         "application list not trusted: field appNo has the wrong type"},
        {"appNo beyond 32 bits", R"({"num":1,"applist":[{"appNo":4294967352,"enable":true,"version":"2.4.1"}]})", false,
         "application list not trusted: field appNo has the wrong type"},
        {"a later entry without appNo",
         R"({"num":2,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"},{"enable":false}]})", false,
         "application list not trusted: field appNo is missing"},
        {"another application's enable as 0",
         R"({"num":2,"applist":[{"appNo":12,"enable":0,"version":"1"},{"appNo":56,"enable":true,"version":"2.4.1"}]})",
         false, "application list not trusted: field enable has the wrong type"},
        {"version as a number", R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":2.41}]})", false,
         "application list not trusted: field version has the wrong type"},
        {"applist as an object", R"({"num":1,"applist":{"appNo":56,"enable":true,"version":"2.4.1"}})", false,
         "application list not trusted: field applist has the wrong type"},
        {"an entry that is no object", R"({"num":1,"applist":["2.4.1"]})", false,
         "application list not trusted: field applist has the wrong type"},
        {"no num", R"({"applist":[{"appNo":56,"enable":true,"version":"2.4.1"}]})", false,
         "application list not trusted: field num is missing"},
        {"num as 1.0", R"({"num":1.0,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"}]})", false,
         "application list not trusted: field num has the wrong type"},
    };
    for (const auto& c : cases) {
        // Names the case in every failure message from the three checks below.
        SCOPED_TRACE(c.name);
        const AppListProof proof = ReadAppListProof(Reply(c.param));
        EXPECT_EQ(ProvesVersion(proof, u"2.4.1"), c.upToDate);
        // The doubt's English text must match detail exactly, and Trusted() must hold exactly when
        // detail is empty.
        EXPECT_EQ(Utf16ToUtf8(CauseText(proof.Doubt(), Language::English)), c.detail);
        EXPECT_EQ(proof.Trusted(), std::string(c.detail).empty());
    }
}

TEST(AppListProofTest, TheVersionIsKeptWhole)
{
    const AppListProof proof =
        ReadAppListProof(Reply(R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":"2.4.1\u0000evil"}]})"));
    ASSERT_TRUE(proof.Trusted());
    // The version keeps its embedded NUL and the text after it, ten bytes in all, so it can't
    // match 2.4.1 by being cut short. TerminalSafe then shows the NUL as \x00.
    EXPECT_EQ(proof.version, std::string("2.4.1\0evil", 10));
    EXPECT_EQ(TerminalSafe(ProvedVersionText(proof)), "2.4.1\\x00evil");
    // An empty version asked for is proved by nothing, not even an empty one.
    const AppListProof empty =
        ReadAppListProof(Reply(R"({"num":1,"applist":[{"appNo":56,"enable":true,"version":""}]})"));
    EXPECT_FALSE(ProvesVersion(empty, u""));
}

}  // namespace
