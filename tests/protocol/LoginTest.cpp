/*
 * Tests the client's log-in sequence against a fake device: the exact getAuthCredential request
 * bodies, the order of the three log-in commands, that a bad reply at any step gives LoginFailed,
 * and that commands log in only when handed an empty token. Every test uses the DeviceTest
 * fixture's device and client. Credentials must be given before any log-in. Checks read the fake
 * device's recorded requests through Commands and RequestsFor.
 */
#include <gtest/gtest.h>

#include "FakeDevice.h"
#include "ProtocolFixture.h"

namespace {

using LoginTest = DeviceTest;

// Every request carries the local host name as hostId, so the expected bodies are built at run
// time.
std::string Host()
{
    return GetLocalHostName();
}

TEST_F(LoginTest, GetAuthCredentialRequestBytes)
{
    // One case per credential set with the exact authInfo object expected: "RP" appears only for a
    // non-empty remote PIN, and a non-empty PIN goes as passHash, which is the same in the first
    // two cases because their PIN is the same.
    struct Case {
        std::u16string id, pin, remotePin;
        std::string authInfo;
    } cases[] = {
        {u"admin", u"1234", u"9999",
         R"({"RP":"9999","id":"admin","passHash":"03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"})"},
        {u"admin", u"1234", u"",
         R"({"id":"admin","passHash":"03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"})"},
        // An empty PIN cannot be digested: it goes as "pass".
        {u"", u"", u"", R"({"id":"","pass":""})"},
    };
    for (const Case& c : cases) {
        GiveCredentials(c.id, c.pin, c.remotePin);
        // Created inside the loop so the log check below looks at this pass's text.
        LogCapture log;
        Json::Value reply;
        EXPECT_EQ(client->Nerid_getAuthCredential(reply), CommandResult::Success);
        // The device outlives the loop and keeps requests from earlier passes, so back() is the
        // one sent in this pass.
        const std::vector<RecordedRequest> requests = device->RequestsFor("getAuthCredential");
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().body,
                  "{\"command\":[{\"commandName\":\"getAuthCredential\"},{\"commandParam\":[{\"hostId\":\"" + Host() +
                      "\",\"service\":\"TandrilInstall\"},{\"authInfo\":" + c.authInfo + "}]}]}\n");
        const bool failureLogged =
            log.Text().find("OVDevice::Nerid_getAuthCredential(): GetSHA256EncryptedPSWA failed") != std::string::npos;
        // The digest failure must be logged exactly when the PIN is empty, the case whose authInfo
        // carries "pass" instead of passHash.
        EXPECT_EQ(failureLogged, c.pin.empty());
    }
}

// A full log-in sends three commands in order; the seedId 17 and the key both come from the fake's
// seed and credential replies.
TEST_F(LoginTest, FullLogInSendsTheKeyOfSeedThenCredential)
{
    GiveCredentials();
    std::string token;
    ASSERT_EQ(client->AcquireAccessToken(token), CommandResult::Success);
    EXPECT_EQ(token, "tok-Abc123");
    EXPECT_EQ(device->Commands(),
              (std::vector<std::string> {"getAuthCredential", "getAccessTokenSeed", "getAccessToken"}));
    EXPECT_EQ(device->RequestsFor("getAccessTokenSeed")[0].body,
              "{\"command\":[{\"commandName\":\"getAccessTokenSeed\"},{\"commandParam\":[{\"hostId\":\"" + Host() +
                  "\"}]}]}\n");
    // sha256("seed-42" "cred-S3cret")
    EXPECT_EQ(
        device->RequestsFor("getAccessToken")[0].body,
        "{\"command\":[{\"commandName\":\"getAccessToken\"},{\"commandParam\":[{\"hostId\":\"" + Host() +
            "\",\"key\":\"07243d5f60f8b8f39e20efca9d896654ab71fdf00c4c27ca851759fb448a0af2\",\"seedId\":17}]}]}\n");
}

TEST_F(LoginTest, FailuresOfEachStep)
{
    struct Case {
        const char* name;
        const char* command;
        Json::Value param;
        CommandResult expected;
    };
    // Builds a successful reply carrying one extra field, used for the empty, null and wrong-typed
    // value cases.
    auto with = [](const char* key, Json::Value value) {
        Json::Value v = Success();
        v[key] = value;
        return v;
    };
    // seedId is sent as text "17" instead of a number, which must also fail the log-in.
    Json::Value seedAsText = Success();
    seedAsText["seedId"] = "17";
    seedAsText["seed"] = "s";
    Json::Value emptySeed = Success();
    emptySeed["seedId"] = 17;
    emptySeed["seed"] = "";
    const Case cases[] = {
        {"credential refused", "getAuthCredential", Refused(), CommandResult::LoginFailed},
        {"credential missing", "getAuthCredential", Success(), CommandResult::LoginFailed},
        {"credential empty", "getAuthCredential", with("credential", ""), CommandResult::LoginFailed},
        {"credential null", "getAuthCredential", with("credential", Json::Value()), CommandResult::LoginFailed},
        {"seed refused", "getAccessTokenSeed", Refused(), CommandResult::LoginFailed},
        {"seedId as a string", "getAccessTokenSeed", seedAsText, CommandResult::LoginFailed},
        {"seed empty", "getAccessTokenSeed", emptySeed, CommandResult::LoginFailed},
        {"token refused", "getAccessToken", Refused(), CommandResult::LoginFailed},
        {"token missing", "getAccessToken", Success(), CommandResult::LoginFailed},
        {"token empty", "getAccessToken", with("accessToken", ""), CommandResult::LoginFailed},
        {"token an object", "getAccessToken", with("accessToken", Json::Value(Json::objectValue)),
         CommandResult::LoginFailed},
    };
    GiveCredentials();
    for (const Case& c : cases) {
        // The reply text is built once and captured by value, so the handler returns it unchanged
        // on every call.
        FakeDevice::Handler handler = [text = ReplyText(c.param)](const Json::Value&) { return text; };
        device->On(c.command, handler);
        std::string token;
        EXPECT_EQ(client->AcquireAccessToken(token), c.expected) << c.name;
        // Removing the override lets the next case break only its own step.
        device->On(c.command, nullptr);
    }
    // A reply that is not JSON passes -1 up.
    device->On("getAccessTokenSeed", [](const Json::Value&) { return std::string("<html></html>"); });
    std::string token;
    // A reply that cannot be parsed gives Failure rather than LoginFailed, and no token is
    // written.
    EXPECT_EQ(client->AcquireAccessToken(token), CommandResult::Failure);
    EXPECT_TRUE(token.empty());
}

// A held token is used as it stands; an empty one triggers a log-in and is filled in for the
// caller.
TEST_F(LoginTest, CommandsLogInOnlyWithAnEmptyToken)
{
    GiveCredentials();
    std::string token = "held-token";
    Json::Value reply;
    EXPECT_EQ(client->Nerid_getApplicationList(token, reply), CommandResult::Success);
    EXPECT_EQ(device->Commands(), std::vector<std::string> {"getApplicationList"});
    EXPECT_EQ(FakeDevice::Param(device->Requests()[0].document, 0)["accessToken"].asString(), "held-token");

    token.clear();
    EXPECT_EQ(client->Nerid_getApplicationList(token, reply), CommandResult::Success);
    EXPECT_EQ(token, "tok-Abc123");
    // 1 earlier getApplicationList + 3 log-in commands + 1 getApplicationList = 5.
    EXPECT_EQ(device->Commands().size(), 5u);

    // A failed log-in is returned and nothing else is sent.
    device->On("getAuthCredential", [](const Json::Value&) { return ReplyText(Refused()); });
    token.clear();
    // With the credential step refused, enableApp is never sent.
    EXPECT_EQ(client->Nerid_enableApp(token, reply), CommandResult::LoginFailed);
    EXPECT_TRUE(device->RequestsFor("enableApp").empty());
}

}  // namespace
