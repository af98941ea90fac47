/*
 * Checks QueryAppStatus and Nerid_enableApp against a fake device. Each case installs a handler
 * with device->On for the command under test and then reads the parsed status. device->Commands()
 * and Requests() record what the client sent. The tests cover version parsing from echo, state and
 * version from getApplicationList, the command order and token when credentials exist, and the
 * exact enableApp body.
 */
#include <gtest/gtest.h>

#include "FakeDevice.h"
#include "ProtocolFixture.h"

namespace {

using AppStatusTest = DeviceTest;

// Builds an application list entry, leaving out any field passed as a null Json::Value, so a case
// can drop appNo, enable or version one at a time.
Json::Value Entry(Json::Value appNo, Json::Value enable, Json::Value version)
{
    Json::Value e(Json::objectValue);
    if (!appNo.isNull())
        e["appNo"] = appNo;
    if (!enable.isNull())
        e["enable"] = enable;
    if (!version.isNull())
        e["version"] = version;
    return e;
}

Json::Value List(std::initializer_list<Json::Value> entries)
{
    Json::Value list(Json::arrayValue);
    for (const Json::Value& e : entries)
        list.append(e);
    return list;
}

TEST_F(AppStatusTest, VersionsAreReadAsLeadingNumbers)
{
    // Versions are read as their leading number: 3.4.1 gives 3.4, and text with no leading digits
    // gives 0.0. JSON numbers are read through their text. A missing tandril version leaves both
    // values at -1.0, while a missing or array nerid keeps the tandril value.
    struct Case {
        Json::Value tandril, nerid;
        CommandResult expected;
        double tandrilAfter, neridAfter;
    } cases[] = {
        {"3.4.1", "3.5", CommandResult::Success, 3.4, 3.5},
        {"beta", "x3", CommandResult::Success, 0.0, 0.0},
        {3.3, 4, CommandResult::Success, 3.3, 4.0},  // JSON numbers read as text
        {Json::Value(), "3.5", CommandResult::MissingField, -1.0, -1.0},
        {"3.6", Json::Value(), CommandResult::MissingField, 3.6, -1.0},
        {"3.6", Json::Value(Json::arrayValue), CommandResult::MissingField, 3.6, -1.0},
    };
    for (const Case& c : cases) {
        device->On("echo", [c](const Json::Value&) {
            Json::Value r = Success();
            if (!c.tandril.isNull())
                r["tandrilVersion"] = c.tandril;
            if (!c.nerid.isNull())
                r["neridVersion"] = c.nerid;
            return ReplyText(r);
        });
        // Each case gets a fresh OVDevice at the same address, without credentials, so only echo
        // is queried and appState stays unknown.
        OVDevice fresh(m_claim->wideAddress());
        const AppStatusReply reply = fresh.QueryAppStatus();
        EXPECT_EQ(reply.result, c.expected);
        EXPECT_DOUBLE_EQ(reply.status.tandrilVersion, c.tandrilAfter);
        EXPECT_DOUBLE_EQ(reply.status.neridVersion, c.neridAfter);
        EXPECT_EQ(reply.status.appState, APP_STATE_UNKNOWN);
    }
    // Without credentials only echo is sent.
    for (const std::string& command : device->Commands())
        EXPECT_EQ(command, "echo");
}

TEST_F(AppStatusTest, ApplicationListDecidesTheState)
{
    // Only entries before index num are examined, and the first entry 56 among them decides
    // enabled or disabled. num zero or negative means not installed without any check of applist,
    // and a missing applist is also just not installed. A mistyped applist, a missing or mistyped
    // num, appNo or enable, or an element that isn't an object gives MissingField. A missing
    // version still sets the state but leaves the version empty.
    struct Case {
        const char* name;
        Json::Value num;
        Json::Value applist;
        CommandResult expected;
        int32_t state;
        std::u16string version;
    } cases[] = {
        {"enabled", 1, List({Entry(56, true, "2.0")}), CommandResult::Success, APP_STATE_ENABLED, u"2.0"},
        {"disabled after another app", 2, List({Entry(12, true, "9"), Entry(56, false, "1.1")}), CommandResult::Success,
         APP_STATE_DISABLED, u"1.1"},
        {"num beyond the list", 5, List({Entry(56, true, "2.0")}), CommandResult::Success, APP_STATE_ENABLED, u"2.0"},
        {"num beyond the list, no 56", 5, List({Entry(7, true, "2.0")}), CommandResult::Success,
         APP_STATE_NOT_INSTALLED, u""},
        {"num zero", 0, List({Entry(56, true, "2.0")}), CommandResult::Success, APP_STATE_NOT_INSTALLED, u""},
        {"num negative", -3, List({Entry(56, true, "2.0")}), CommandResult::Success, APP_STATE_NOT_INSTALLED, u""},
        {"num zero, applist an object", 0, Json::Value(Json::objectValue), CommandResult::Success,
         APP_STATE_NOT_INSTALLED, u""},
        {"num negative, applist a text", -1, Json::Value("x"), CommandResult::Success, APP_STATE_NOT_INSTALLED, u""},
        {"no applist", 2, Json::Value(), CommandResult::Success, APP_STATE_NOT_INSTALLED, u""},
        {"first 56 decides", 2, List({Entry(56, false, "1.0"), Entry(56, true, "2.0")}), CommandResult::Success,
         APP_STATE_DISABLED, u"1.0"},
        {"56 after num - 1", 1, List({Entry(3, true, "1"), Entry(56, true, "2.0")}), CommandResult::Success,
         APP_STATE_NOT_INSTALLED, u""},
        {"null element skipped", 2, List({Json::Value(), Entry(56, true, "2.0")}), CommandResult::Success,
         APP_STATE_ENABLED, u"2.0"},
        {"num missing", Json::Value(), List({Entry(56, true, "2.0")}), CommandResult::MissingField,
         APP_STATE_NOT_INSTALLED, u""},
        {"num as text", "1", List({Entry(56, true, "2.0")}), CommandResult::MissingField, APP_STATE_NOT_INSTALLED, u""},
        {"appNo missing", 1, List({Entry(Json::Value(), true, "2.0")}), CommandResult::MissingField,
         APP_STATE_NOT_INSTALLED, u""},
        {"appNo as text", 1, List({Entry("56", true, "2.0")}), CommandResult::MissingField, APP_STATE_NOT_INSTALLED,
         u""},
        {"enable missing", 1, List({Entry(56, Json::Value(), "2.0")}), CommandResult::MissingField,
         APP_STATE_NOT_INSTALLED, u""},
        {"version missing", 1, List({Entry(56, false, Json::Value())}), CommandResult::MissingField, APP_STATE_DISABLED,
         u""},
        {"element not an object", 1, List({Json::Value(5)}), CommandResult::MissingField, APP_STATE_NOT_INSTALLED, u""},
        {"applist not an array", 1, Json::Value("x"), CommandResult::MissingField, APP_STATE_NOT_INSTALLED, u""},
    };
    // Credentials let the client go on past echo to getApplicationList, which the cases below
    // depend on.
    GiveCredentials();
    for (const Case& c : cases) {
        device->On("getApplicationList", [c](const Json::Value&) {
            Json::Value r = Success();
            if (!c.num.isNull())
                r["num"] = c.num;
            if (!c.applist.isNull())
                r["applist"] = c.applist;
            return ReplyText(r);
        });
        const AppStatusReply reply = client->QueryAppStatus();
        EXPECT_EQ(reply.result, c.expected) << c.name;
        EXPECT_EQ(reply.status.appState, c.state) << c.name;
        EXPECT_EQ(reply.status.appVersion, c.version) << c.name;
    }
}

TEST_F(AppStatusTest, WithCredentialsFiveCommandsAndAFreshToken)
{
    GiveCredentials();
    EXPECT_EQ(client->QueryAppStatus().result, CommandResult::Success);
    // The three token commands come between echo and getApplicationList, and the list request
    // carries the token from that exchange in its commandParam, with a trailing newline.
    EXPECT_EQ(device->Commands(),
              (std::vector<std::string> {"echo", "getAuthCredential", "getAccessTokenSeed", "getAccessToken",
                                         "getApplicationList"}));
    EXPECT_EQ(device->RequestsFor("getApplicationList")[0].body,
              "{\"command\":[{\"commandName\":\"getApplicationList\"},{\"commandParam\":[{\"accessToken\":"
              "\"tok-Abc123\"}]}]}\n");

    // A refused list leaves the state as it was.
    device->On("getApplicationList", [](const Json::Value&) { return ReplyText(Refused()); });
    const AppStatusReply refused = client->QueryAppStatus();
    EXPECT_EQ(refused.result, CommandResult::Failure);
    // ENABLED and 2.0.1 are what the successful query above reported, and the refused query
    // changes neither.
    EXPECT_EQ(refused.status.appState, APP_STATE_ENABLED);
    EXPECT_TRUE(refused.status.appVersion == u"2.0.1");
}

TEST_F(AppStatusTest, EnableAppSendsTheApplicationNumberAsAnInteger)
{
    GiveCredentials();
    std::string token = "tok-1";
    Json::Value reply;
    // appNo must go out as the JSON integer 56 next to the caller's token, and a refused reply
    // maps to Failure.
    EXPECT_EQ(client->Nerid_enableApp(token, reply), CommandResult::Success);
    EXPECT_EQ(device->Requests()[0].body,
              "{\"command\":[{\"commandName\":\"enableApp\"},{\"commandParam\":[{\"accessToken\":\"tok-1\","
              "\"appNo\":56}]}]}\n");
    device->On("enableApp", [](const Json::Value&) { return ReplyText(Refused()); });
    EXPECT_EQ(client->Nerid_enableApp(token, reply), CommandResult::Failure);
}

}  // namespace

namespace {

TEST_F(AppStatusTest, NonAsciiReplyTextGoesThroughTheCodePage)
{
    GiveCredentials();
    device->On("getApplicationList", [](const Json::Value&) {
        // The raw reply carries UTF-8 bytes in the version, so the text is converted through the
        // code page and depends on the locale's character set.
        return std::string("{\"reply\":[{},{\"replyParam\":[{\"commandResult\":\"success\",\"num\":1,"
                           "\"applist\":[{\"appNo\":56,\"enable\":true,\"version\":\"2.0-\xC3\xA9\"}]}]}]}");
    });
    const AppStatusReply reply = client->QueryAppStatus();
    EXPECT_EQ(reply.result, CommandResult::Success);
    EXPECT_EQ(reply.status.appState, APP_STATE_ENABLED);
    // As the locale's character set has it: the letter itself, or the
    // replacement of a character set without it.
    const std::u16string& version = reply.status.appVersion;
    // The streamed string narrows each UTF-16 unit, only to make a failure message readable.
    EXPECT_TRUE(version == u"2.0-\u00E9" || version == u"2.0-?") << std::string(version.begin(), version.end());
}

}  // namespace
