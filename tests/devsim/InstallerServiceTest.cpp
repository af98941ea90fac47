// The simulator's installer command service, driven over HTTP by a client
// of the test's own: the checks a real device makes, the record, and the
// scripted faults that other layers' tests rely on.
#include <gtest/gtest.h>

#include <string>

#include "RawHttp.h"
#include "foundation/Encoding.h"
#include "support/DevSimProcess.h"

using devsimtest::Command;
using vx::test::DevSimProcess;
using vx::test::DevSimProfile;
using vx::test::Fault;

namespace {

// Size of each upload chunk in these tests; a package of 2 * kChunk + 100 bytes goes in three
// chunks (kChunk, kChunk, 100).
constexpr size_t kChunk = 30720;

// Standard Base64 with '=' padding: full 3-byte groups are mapped to 4 characters, then a 1-byte
// tail gives two characters plus "==" and a 2-byte tail gives three plus "=".
std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // i + 2 < size stops before a partial group, so i is left at the start of any 1- or 2-byte
    // remainder.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// Builds the JSON array of parameter objects that every command carries.
Json::Value Params(std::initializer_list<Json::Value> objects)
{
    Json::Value params(Json::arrayValue);
    for (const Json::Value& o : objects)
        params.append(o);
    return params;
}

Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value o(Json::objectValue);
    for (const auto& m : members)
        o[m.first] = m.second;
    return o;
}

// Asks for a credential as host "ws1"; authInfo holds the ID, the PIN (hashed or clear) and, when
// needed, the remote PIN.
Json::Value AuthCredential(const std::string& address, const Json::Value& authInfo)
{
    return Command(
        address, "getAuthCredential",
        Params({Object({{"hostId", "ws1"}, {"service", "TandrilInstall"}}), Object({{"authInfo", authInfo}})}));
}

// Runs the three-command log-in; returns the access token or "".
std::string LogIn(const std::string& address, const std::string& pin = "1234")
{
    // The credential is bound to the admin PIN's SHA-256 hex, so a wrong PIN leaves credential
    // empty and the token lookup below fails.
    const Json::Value cred = AuthCredential(address, Object({{"id", "admin"}, {"passHash", Sha256Hex(pin)}}));
    const Json::Value seed = Command(address, "getAccessTokenSeed", Params({Object({{"hostId", "ws1"}})}));
    // The key is the hash of seed followed by credential; the reverse order is refused, as
    // LogInChecksCredentialsKeyAndSeed shows.
    const Json::Value token =
        Command(address, "getAccessToken",
                Params({Object({{"hostId", "ws1"},
                                {"key", Sha256Hex(seed["seed"].asString() + cred["credential"].asString())},
                                {"seedId", seed["seedId"]}})}));
    return token["accessToken"].asString();
}

// handle is -1 for the first chunk and the device's handle after that; endflg marks the last
// chunk.
Json::Value InstallChunk(const std::string& address, const std::string& token, int handle, bool endflg,
                         const std::string& bytes)
{
    return Command(address, "install",
                   Params({Object({{"accessToken", token}, {"endflg", endflg}, {"handle", handle}}),
                           Object({{"data", Base64(bytes)}})}));
}

Json::Value Status(const std::string& address, const std::string& token, int handle)
{
    return Command(address, "getInstallStatus", Params({Object({{"accessToken", token}, {"handle", handle}})}));
}

// Deterministic bytes that vary along the package, so a misordered or dropped chunk changes the
// recorded SHA-256.
std::string Package(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

}  // namespace

TEST(DevSimInstaller, UploadIsReassembledAndRecordedWithoutThePin)
{
    DevSimProfile profile;
    profile.adminPin = "97531";
    // The installed app comes up disabled, which is why enable is false below until enableApp is
    // sent.
    profile.installedComesUpDisabled = true;
    DevSimProcess device("127.16.1.1", profile);
    const std::string address = device.Address();

    const Json::Value echo = Command(address, "echo", Params({Json::Value()}));
    EXPECT_EQ(echo["commandResult"].asString(), "success");
    EXPECT_EQ(echo["tandrilVersion"].asString(), "3.5");

    const std::string token = LogIn(address, "97531");
    ASSERT_FALSE(token.empty());
    const std::string package = Package(2 * kChunk + 100);
    int handle = -1;
    // Three chunks; last is set on the third, whose offset plus kChunk reaches past the end.
    for (size_t offset = 0; offset < package.size(); offset += kChunk) {
        const bool last = offset + kChunk >= package.size();
        const Json::Value reply = InstallChunk(address, token, handle, last, package.substr(offset, kChunk));
        ASSERT_EQ(reply["commandResult"].asString(), "success") << devsimtest::Compact(reply);
        // Only later chunks are checked against the handle; the first reply is where the handle
        // comes from.
        if (handle != -1) {
            EXPECT_EQ(reply["handle"].asInt(), handle);
        }
        handle = reply["handle"].asInt();
        EXPECT_EQ(Status(address, token, handle)["status"].asInt(), 0);
    }

    const Json::Value list = Command(address, "getApplicationList", Params({Object({{"accessToken", token}})}));
    ASSERT_EQ(list["num"].asInt(), 1);
    EXPECT_EQ(list["applist"][0]["appNo"].asInt(), 56);
    EXPECT_FALSE(list["applist"][0]["enable"].asBool());
    EXPECT_EQ(Command(address, "enableApp", Params({Object({{"accessToken", token}, {"appNo", 56}})}))["commandResult"],
              "success");

    // The record shows the reassembled package by size, hash and chunk count, plus the app's state
    // after enableApp.
    const Json::Value record = device.Record();
    EXPECT_EQ(record["package"]["size"].asUInt64(), package.size());
    EXPECT_EQ(record["package"]["sha256"].asString(), Sha256Hex(package));
    EXPECT_EQ(record["package"]["chunks"].asInt(), 3);
    EXPECT_TRUE(record["app"]["installed"].asBool());
    EXPECT_TRUE(record["app"]["enabled"].asBool());
    EXPECT_EQ(record["app"]["version"].asString(), "2.0.0");
    const std::vector<std::string> expected = {"echo",
                                               "getAuthCredential",
                                               "getAccessTokenSeed",
                                               "getAccessToken",
                                               "install",
                                               "getInstallStatus",
                                               "install",
                                               "getInstallStatus",
                                               "install",
                                               "getInstallStatus",
                                               "getApplicationList",
                                               "enableApp"};
    EXPECT_EQ(device.CommandNames(), expected);
    // In the command list, index 4 is the first install (handle -1) and index 8 is the third,
    // which carries the end flag.
    EXPECT_EQ(record["commands"][8]["params"]["endflg"], true);
    EXPECT_EQ(record["commands"][4]["params"]["handle"], -1);

    const std::string log = device.Log();
    // Neither the PIN nor its hash may appear in the log or in the record.
    for (const std::string& secret : {std::string("97531"), Sha256Hex("97531")}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
        EXPECT_EQ(devsimtest::Compact(record).find(secret), std::string::npos);
    }
    // Stop must return 0; as its message notes, that means a clean exit on SIGTERM with no
    // sanitizer report.
    EXPECT_EQ(device.Stop(), 0) << "clean exit on SIGTERM (and no sanitizer report)\n" << device.Log();
}

// The profile requires a remote PIN, so every accepted case has to carry the right "RP" along with
// the admin ID and the PIN.
TEST(DevSimInstaller, LogInChecksCredentialsKeyAndSeed)
{
    DevSimProfile profile;
    profile.remotePin = "55";
    profile.requireRemotePin = true;
    DevSimProcess device("127.16.1.2", profile);
    const std::string a = device.Address();

    struct Case {
        const char* what;
        Json::Value authInfo;
        bool accepted;
    } cases[] = {
        {"hash and remote PIN", Object({{"RP", "55"}, {"id", "admin"}, {"passHash", Sha256Hex("1234")}}), true},
        {"PIN in clear", Object({{"RP", "55"}, {"id", "admin"}, {"pass", "1234"}}), true},
        {"upper-case hash", Object({{"RP", "55"}, {"id", "admin"}, {"passHash", "9F86D081"}}), false},
        {"wrong PIN", Object({{"RP", "55"}, {"id", "admin"}, {"passHash", Sha256Hex("1235")}}), false},
        {"wrong ID", Object({{"RP", "55"}, {"id", "root"}, {"passHash", Sha256Hex("1234")}}), false},
        {"no remote PIN", Object({{"id", "admin"}, {"passHash", Sha256Hex("1234")}}), false},
        {"wrong remote PIN", Object({{"RP", "56"}, {"id", "admin"}, {"passHash", Sha256Hex("1234")}}), false},
    };
    for (const Case& c : cases) {
        const Json::Value reply = AuthCredential(a, c.authInfo);
        EXPECT_EQ(reply["commandResult"].asString() == "success", c.accepted) << c.what;
        // A credential is given exactly when the command succeeds.
        EXPECT_EQ(reply["credential"].asString().empty(), !c.accepted) << c.what;
    }

    const std::string credential =
        AuthCredential(a, Object({{"RP", "55"}, {"id", "admin"}, {"pass", "1234"}}))["credential"].asString();
    auto tokenWith = [&](const std::string& keyOf, bool reuseSeed) {
        // The static seed persists between calls of this lambda, so reuseSeed = true sends a seed
        // that has already been spent.
        static Json::Value seed;
        if (!reuseSeed)
            seed = Command(a, "getAccessTokenSeed", Params({Object({{"hostId", "ws1"}})}));
        const std::string key = keyOf == "seed+credential" ? Sha256Hex(seed["seed"].asString() + credential)
                                                           : Sha256Hex(credential + seed["seed"].asString());
        return Command(a, "getAccessToken",
                       Params({Object({{"hostId", "ws1"}, {"key", key}, {"seedId", seed["seedId"]}})}));
    };
    // The first token attempt uses the wrong key order and fails; a fresh seed is then fetched for
    // the good attempt.
    EXPECT_EQ(tokenWith("credential+seed", false)["commandResult"].asString(), "failure");
    const Json::Value good = tokenWith("seed+credential", false);
    EXPECT_EQ(good["commandResult"].asString(), "success");
    EXPECT_FALSE(good["accessToken"].asString().empty());
    EXPECT_EQ(tokenWith("seed+credential", true)["commandResult"].asString(), "failure") << "a seed is used once";

    // Commands after the log-in want a token the device gave out.
    EXPECT_EQ(Command(a, "getApplicationList", Params({Object({{"accessToken", "forged"}})}))["commandResult"],
              "failure");
    // A real token with no app installed lists zero apps.
    EXPECT_EQ(Command(a, "getApplicationList", Params({Object({{"accessToken", good["accessToken"]}})}))["num"], 0);
}

TEST(DevSimInstaller, RequestShapeAndHandleSequenceAreChecked)
{
    DevSimProcess device("127.16.1.3", DevSimProfile {});
    const std::string a = device.Address();
    const std::string token = LogIn(a);

    // Types the client must get right.
    EXPECT_EQ(Command(a, "echo", Json::Value(Json::arrayValue))["commandResult"], "failure");
    // appNo as a string and endflg as a string are refused, as is data that is not Base64.
    EXPECT_EQ(Command(a, "enableApp", Params({Object({{"accessToken", token}, {"appNo", "56"}})}))["commandResult"],
              "failure");
    EXPECT_EQ(Command(a, "install",
                      Params({Object({{"accessToken", token}, {"endflg", "false"}, {"handle", -1}}),
                              Object({{"data", "AAAA"}})}))["commandResult"],
              "failure");
    EXPECT_EQ(Command(a, "install",
                      Params({Object({{"accessToken", token}, {"endflg", false}, {"handle", -1}}),
                              Object({{"data", "not base64!"}})}))["commandResult"],
              "failure");

    // The first chunk opens with -1; later ones must carry the handle given.
    const int handle = InstallChunk(a, token, -1, false, Package(kChunk))["handle"].asInt();
    // A handle the device never gave out gets errcode 5, both for install and for
    // getInstallStatus.
    EXPECT_EQ(InstallChunk(a, token, handle + 1, true, "x")["errcode"].asInt(), 5);
    EXPECT_EQ(Status(a, token, handle + 1)["errcode"].asInt(), 5);
    EXPECT_EQ(InstallChunk(a, token, handle, true, "x")["commandResult"], "success");
    // Once the end flag has been accepted, the handle takes no more chunks.
    EXPECT_EQ(InstallChunk(a, token, handle, true, "y")["errcode"].asInt(), 5) << "nothing after the end flag";
    EXPECT_EQ(Status(a, token, handle)["status"].asInt(), 0);
    // Only the first chunk plus "x" were stored: kChunk + 1 bytes.
    EXPECT_EQ(device.Record()["package"]["size"].asUInt64(), kChunk + 1);
    // An unknown command name gets errcode 3.
    EXPECT_EQ(Command(a, "frobnicate", Params({Json::Value()}))["errcode"].asInt(), 3);
}

TEST(DevSimInstaller, ScriptedInstallFaults)
{
    DevSimProfile profile;
    // Install is refused twice with errcode 7; one status reply reports 2; the status after chunk
    // 2 reports stopped with endcode 3.
    profile.faults.append(Fault("install", "refuse", {{"errcode", 7}, {"times", 2}}));
    profile.faults.append(Fault("getInstallStatus", "status", {{"status", 2}, {"times", 1}}));
    profile.faults.append(Fault("getInstallStatus", "stop", {{"endcode", 3}, {"chunk", 2}}));
    DevSimProcess device("127.16.1.4", profile);
    const std::string a = device.Address();
    const std::string token = LogIn(a);

    EXPECT_EQ(InstallChunk(a, token, -1, false, "abc")["errcode"].asInt(), 7);
    EXPECT_EQ(InstallChunk(a, token, -1, false, "abc")["errcode"].asInt(), 7);
    // The third attempt is past both refusals, so it opens a handle.
    const Json::Value accepted = InstallChunk(a, token, -1, false, "abc");
    ASSERT_EQ(accepted["commandResult"], "success");
    const int handle = accepted["handle"].asInt();
    EXPECT_EQ(Status(a, token, handle)["status"].asInt(), 2);
    // The status fault applies only once; the next query is back to 0.
    EXPECT_EQ(Status(a, token, handle)["status"].asInt(), 0);
    EXPECT_EQ(InstallChunk(a, token, handle, true, "def")["commandResult"], "success");
    const Json::Value stopped = Status(a, token, handle);
    EXPECT_EQ(stopped["status"].asInt(), 1);
    EXPECT_EQ(stopped["endcode"].asInt(), 3);
    // A stopped installation records no package and leaves the app uninstalled.
    EXPECT_TRUE(device.Record()["package"].isNull()) << "a stopped installation installs nothing";
    EXPECT_FALSE(device.Record()["app"]["installed"].asBool());
}

TEST(DevSimInstaller, TransportFaults)
{
    // Both server kinds must show the same faults; only "raw" adds the truncate and drop faults.
    for (const char* server : {"httplib", "raw"}) {
        SCOPED_TRACE(server);
        DevSimProfile profile;
        profile.httpServer = server;
        profile.faults.append(Fault("echo", "html", {{"times", 1}}));
        profile.faults.append(Fault("echo", "notJson", {{"times", 1}}));
        profile.faults.append(Fault("echo", "cutJson", {{"times", 1}}));
        profile.faults.append(Fault("echo", "hang", {{"times", 1}}));
        if (std::string(server) == "raw") {
            profile.faults.append(Fault("echo", "truncate", {{"times", 1}, {"bytes", 10}}));
            profile.faults.append(Fault("echo", "drop", {{"times", 1}}));
        }
        DevSimProcess device(std::string(server) == "raw" ? "127.16.1.6" : "127.16.1.5", profile);
        const std::string echo = "{\"command\":[{\"commandName\":\"echo\"},{\"commandParam\":[null]}]}\n";

        // Each fault listed for "echo" with times 1 answers one echo request, in the order listed,
        // as the sequence of checks below shows.
        devsimtest::HttpResult r = devsimtest::Post(device.Address(), echo);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.body.find("<html>"), std::string::npos);
        r = devsimtest::Post(device.Address(), echo);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.body.find('{'), std::string::npos);
        r = devsimtest::Post(device.Address(), echo);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.body.substr(0, 9), "{\"reply\":");
        EXPECT_NE(r.body.back(), '}');
        // Against the hang fault, this call's extra arguments make Post give up and report
        // "timeout".
        r = devsimtest::Post(device.Address(), echo, 80, 300);
        EXPECT_EQ(r.error, "timeout");
        if (std::string(server) == "raw") {
            r = devsimtest::Post(device.Address(), echo);
            EXPECT_EQ(r.error, "body cut short");
            r = devsimtest::Post(device.Address(), echo);
            EXPECT_EQ(r.error, "empty reply");
        }
        // Once the faults are used up, echo answers normally again.
        EXPECT_EQ(Command(device.Address(), "echo", Params({Json::Value()}))["commandResult"], "success");
        // The hung reply must not delay the process's exit.
        EXPECT_EQ(device.Stop(), 0) << "a hung answer must not hold up the stop\n" << device.Log();
    }
}

TEST(DevSimInstaller, BadProfileIsRejectedAtStart)
{
    // A profile with an unknown fault action, or a PIN that is not a string, makes DevSimProcess
    // throw when it is constructed.
    EXPECT_THROW(DevSimProcess("127.16.1.7", std::string("{\"faults\":[{\"action\":\"explode\"}]}")),
                 std::runtime_error);
    EXPECT_THROW(DevSimProcess("127.16.1.7", std::string("{\"credentials\":{\"pin\":1234}}")), std::runtime_error);
}
