/*
 * Pins down the JSON helpers behind command requests and replies. Compact writing sorts members by
 * bytes and ends with one line feed. Reply readers look only inside the first object of the second
 * reply element's replyParam. A leading-number parser mimics atof. Masking hides credential and
 * accessToken values in UTF-16 text even when that text is not valid JSON.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "protocol/CommandDocument.h"

namespace {

TEST(CompactJson, WritesMembersInByteOrderWithOneTrailingLineFeed)
{
    Json::Value host(Json::objectValue);
    host["service"] = "TandrilInstall";
    host["hostId"] = "ws1";
    Json::Value control(Json::objectValue);
    control["handle"] = -1;
    control["endflg"] = false;
    control["accessToken"] = "t";
    Json::Value params(Json::arrayValue);
    params.append(host);
    params.append(control);
    // MakeCommandRequest puts the name object first and the parameter object second. Members
    // inside each object come out sorted, so hostId precedes service and accessToken precedes
    // endflg.
    EXPECT_EQ(WriteCompactJson(MakeCommandRequest("x", params)),
              "{\"command\":[{\"commandName\":\"x\"},{\"commandParam\":[{\"hostId\":\"ws1\",\"service\":"
              "\"TandrilInstall\"},{\"accessToken\":\"t\",\"endflg\":false,\"handle\":-1}]}]}\n");

    // Upper case sorts before lower case: byte order, not dictionary order.
    Json::Value auth(Json::objectValue);
    auth["passHash"] = "h";
    auth["id"] = "a";
    auth["RP"] = "r";
    // "RP" sorts before "id" because 'R' (0x52) is below 'i' (0x69).
    EXPECT_EQ(WriteCompactJson(auth), "{\"RP\":\"r\",\"id\":\"a\",\"passHash\":\"h\"}\n");
}

// Fields count only when they sit in reply[1].replyParam[0] and that element is an object. A wrong
// container type at any level, an empty array, or a non-object element all mean not found.
TEST(ReplyFields, ReadsOnlyFromTheReplyParameterObject)
{
    struct Case {
        const char* text;
        bool found;
    } cases[] = {
        {R"({"reply":[{},{"replyParam":[{"k":"v"}]}]})", true},
        {R"({"reply":[{"replyParam":[{"k":"v"}]},{}]})", false},  // element 0 is never read
        {R"({"reply":[{}]})", false},
        {R"({"reply":{"k":"v"}})", false},
        {R"({"reply":[{},{"replyParam":{"k":"v"}}]})", false},
        {R"({"reply":[{},{"replyParam":[]}]})", false},
        {R"({"reply":[{},{"replyParam":["k"]}]})", false},
        {R"({"reply":[{},["replyParam"]]})", false},
        {R"([{"reply":1}])", false},
        {R"("text")", false},
        {R"({"k":"v"})", false},
    };
    for (const Case& c : cases) {
        Json::Value reply;
        ASSERT_TRUE(ParseJsonText(c.text, reply)) << c.text;
        EXPECT_EQ(ReadReplyString(reply, "k").has_value(), c.found) << c.text;
    }
}

// Readers return an empty optional for a member that is absent, null, or of the wrong kind.
// Integers accept 3.0 as 3 but reject 4294967296, which lies outside the int range. Strings accept
// a number and give its text, e.g. 12 becomes "12". Booleans accept only true and false.
TEST(ReplyFields, MissingMeansAbsentNullOrNotConvertible)
{
    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(R"({"reply":[{},{"replyParam":[{
        "int":7, "intText":"7", "real":3.0, "realFraction":3.5, "big":4294967296, "null":null,
        "str":"s", "num":12, "obj":{}, "arr":[1], "yes":true, "no":false }]}]})",
                              reply));
    EXPECT_EQ(ReadReplyInt(reply, "int"), 7);
    EXPECT_FALSE(ReadReplyInt(reply, "intText"));  // a string is never an integer
    EXPECT_EQ(ReadReplyInt(reply, "real"), 3);
    EXPECT_FALSE(ReadReplyInt(reply, "big"));
    EXPECT_FALSE(ReadReplyInt(reply, "null"));
    EXPECT_FALSE(ReadReplyInt(reply, "absent"));
    EXPECT_FALSE(ReadReplyInt(reply, "obj"));
    EXPECT_EQ(ReadReplyString(reply, "str"), "s");
    EXPECT_EQ(ReadReplyString(reply, "num"), "12");
    EXPECT_FALSE(ReadReplyString(reply, "null"));
    EXPECT_FALSE(ReadReplyString(reply, "obj"));
    EXPECT_FALSE(ReadReplyString(reply, "arr"));
    EXPECT_EQ(ReadReplyBool(reply, "yes"), true);
    EXPECT_EQ(ReadReplyBool(reply, "no"), false);
    EXPECT_FALSE(ReadReplyBool(reply, "str"));
    EXPECT_FALSE(ReadReplyBool(reply, "null"));
}

// Leading whitespace is skipped and reading stops at the first character that cannot continue a
// number. So "3.4.1" gives 3.4 and "3,4" gives 3. Text that does not start with a number,
// including the empty string, gives 0.
TEST(LeadingNumber, FollowsAtof)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"3.4.1", 3.4}, {"3.3", 3.3}, {"  3.5 beta", 3.5}, {"10", 10.0}, {"-1", -1.0},
        {"v3.4", 0.0},  {"", 0.0},    {"abc", 0.0},        {"3,4", 3.0}, {".5", 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
}

TEST(SecretMasking, HidesCredentialAndTokenValuesEvenInBrokenText)
{
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {R"({"credential":"abc","x":"y"})", R"({"credential":"***","x":"y"})"},
        {R"({"accessToken" : "t0k" ,"credential":"c"})", R"({"accessToken" : "***" ,"credential":"***"})"},
        {R"({"credential":"a\"b\\","n":1})", R"({"credential":"***","n":1})"},
        {"{\"accessToken\":\n\"abc", "{\"accessToken\":\n\"***"},          // cut inside the value
        {R"({"credential":"abc\)", R"({"credential":"***)"},               // cut after a backslash
        {R"({"credential":12345,"x":1})", R"({"credential":***,"x":1})"},  // not a string
        {R"({"credential":)", R"({"credential":)"},                        // nothing to hide yet
        {R"({"a":"credential","b":"accessToken"})", R"({"a":"credential","b":"accessToken"})"},
        {R"([{"accessToken":"1"},{"accessToken":"2"}])", R"([{"accessToken":"***"},{"accessToken":"***"}])"},
        {"<html>credential</html>", "<html>credential</html>"},
        // Keys the device wrote with escapes are the same keys.
        {R"({"cred\u0065ntial":"abc"})", R"({"cred\u0065ntial":"***"})"},
        {R"({"\u0061ccessTok\u0065N":"t","\u0061ccess\u0054oken":"t"})",
         R"({"\u0061ccessTok\u0065N":"t","\u0061ccess\u0054oken":"***"})"},
        {R"({"cre\/dential":"a","credentia\l":"b","cr\"edential":"c"})",
         R"({"cre\/dential":"a","credentia\l":"b","cr\"edential":"c"})"},
        {R"({"credential\u":"a","credential\u00":"b"})", R"({"credential\u":"a","credential\u00":"b"})"},
        {R"({"x":"\"credential\":\"v\"","credential":"w"})", R"({"x":"\"credential\":\"v\"","credential":"***"})"},
    };
    // Masking works on UTF-16 text, so each case is converted in and back out before comparing.
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(MaskSecretValues(Utf8ToUtf16(c.text))), c.masked) << c.text;
}

}  // namespace
