// vxinstall-cli against simulated devices on 127.15.x.y.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <json/json.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "CliRunner.h"
#include "platform/Sha256.h"
#include "support/DevSimProcess.h"

namespace vx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds a deterministic package body where byte i is (i*131+7) & 0xFF, e.g. 7, 138, 13 for i = 0,
// 1, 2. Because 131 is odd, every run of 256 bytes holds each byte value exactly once, so the
// content is not constant and any in-place rewrite changes the file's hash.
std::string PackageBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// Profile with one application entry (number 56, version "1.5"). status reports it as "enabled"
// or, in text, "application disabled 1.5", but only for devices it could log in to.
DevSimProfile WithApp(bool enabled)
{
    DevSimProfile profile;
    Json::Value app(Json::objectValue);
    app["appNo"] = 56;
    app["enable"] = enabled;
    app["version"] = "1.5";
    profile.applications.append(app);
    return profile;
}

// Counts how often a command name appears in the simulator's log for one address. The log covers
// the simulator's whole life, not one CLI run, so later checks compare against counts taken
// earlier (see the retry tests).
std::size_t CountCommand(const DevSimProcess& sim, const std::string& address, const std::string& name)
{
    const auto names = sim.CommandNames(address);
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// Passed as environment variables. Devices whose profile keeps its default admin PIN accept them;
// a profile with adminPin "9999" refuses them with STATUS_AUTH_FAILED.
const std::map<std::string, std::string> kGoodCredentials = {{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", "1234"}};

class CliEndToEnd : public ::testing::Test {
protected:
    // A fresh sandbox for each test: Dir() holds the files a test writes, Run(args, env, stdin)
    // starts the CLI and collects exit code, stdout and stderr, and LogText() reads the run's log.
    CliSandbox sandbox;
};

TEST_F(CliEndToEnd, StatusJsonReportsVersionsAndApplicationState)
{
    // .1 has credentials in the file, .2 has none, nothing answers at .3.
    DevSimProcess sim({{"127.15.1.1", WithApp(true)}, {"127.15.1.2", WithApp(false)}});
    // Credentials only for .1, with CRLF line ends; .2 gets no row and no environment credentials,
    // so only its versions can be read.
    const std::string creds =
        sandbox.Dir().Write("creds.csv", "address,admin_id,admin_pin,remote_pin\r\n127.15.1.1,admin,1234,\r\n");
    const CliResult r =
        sandbox.Run({"status", "--json", "--credentials", creds, "127.15.1.1", "127.15.1.2", "127.15.1.3"});
    // Exit 1, not 2, because the input was valid but .3 did not answer; the JSON is still complete
    // for all three devices.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["devices"].size(), 3u) << r.out;

    const Json::Value& a = doc["devices"][0];
    EXPECT_EQ(a["address"].asString(), "127.15.1.1");
    EXPECT_EQ(a["result"].asInt(), 0);
    EXPECT_DOUBLE_EQ(a["tandrilVersion"].asDouble(), 3.5);
    EXPECT_DOUBLE_EQ(a["neridVersion"].asDouble(), 3.6);
    EXPECT_EQ(a["appState"].asString(), "enabled");
    EXPECT_EQ(a["appVersion"].asString(), "1.5");

    const Json::Value& b = doc["devices"][1];
    EXPECT_EQ(b["result"].asInt(), 0);
    EXPECT_EQ(b["appState"].asString(), "unknown");
    // Without credentials status never asks .2 for its application list, so its state stays
    // "unknown" while its versions are still reported.
    EXPECT_EQ(CountCommand(sim, "127.15.1.2", "getApplicationList"), 0u);

    const Json::Value& c = doc["devices"][2];
    // -3 is the result for a device that never answered; its version fields are JSON null rather
    // than missing or zero.
    EXPECT_EQ(c["result"].asInt(), -3);
    EXPECT_TRUE(c["tandrilVersion"].isNull());
    EXPECT_TRUE(c["neridVersion"].isNull());
    EXPECT_EQ(c["appState"].asString(), "unknown");

    // All devices answering: exit 0; text output has one line per device.
    const CliResult ok = sandbox.Run({"status", "127.15.1.1", "127.15.1.2"}, kGoodCredentials);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("127.15.1.1"));
    EXPECT_THAT(ok.out, HasSubstr("application disabled 1.5"));
}

TEST_F(CliEndToEnd, CredentialsCanComeOnStandardInput)
{
    DevSimProcess sim({{"127.15.1.4", WithApp(true)}});
    const std::string csv = "address,admin_id,admin_pin,remote_pin\r\n127.15.1.4,admin,1234,\r\n";
    // "-" makes the CLI read the credentials CSV from the third Run argument, fed as standard
    // input.
    const CliResult r = sandbox.Run({"status", "--json", "--credentials", "-", "127.15.1.4"}, {}, csv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["devices"].size(), 1u) << r.out;
    EXPECT_EQ(doc["devices"][0]["appState"].asString(), "enabled");
    EXPECT_EQ(CountCommand(sim, "127.15.1.4", "getApplicationList"), 1u);

    // Empty standard input is a credentials file without its header: refused
    // before any device is asked.
    const CliResult none = sandbox.Run({"status", "--json", "--credentials", "-", "127.15.1.4"}, {}, std::string());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_THAT(none.err, HasSubstr("standard input: no header line"));
    // Still one echo, the one from the first run: the empty-input run was refused with exit 2
    // before anything was sent.
    EXPECT_EQ(CountCommand(sim, "127.15.1.4", "echo"), 1u);
}

TEST_F(CliEndToEnd, IdentifyNamesTheDeviceAndTellsSupport)
{
    DevSimProfile pro;
    pro.productName = "Vx-PRO C5000";
    DevSimProfile plain;
    plain.deviceName = "Office-2";
    DevSimProcess sim({{"127.15.2.1", plain}, {"127.15.2.2", pro}});
    // No credentials are given: identify needs none, and both devices are still identified.
    const CliResult r = sandbox.Run({"identify", "--json", "127.15.2.1", "127.15.2.2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["devices"].size(), 2u) << r.out;
    EXPECT_TRUE(doc["devices"][0]["identified"].asBool());
    // The unmodified profile identifies as "Vx C3500" and counts as supported; the profile renamed
    // to "Vx-PRO C5000" is identified but not supported, and identify still exits 0.
    EXPECT_EQ(doc["devices"][0]["productName"].asString(), "Vx C3500");
    EXPECT_EQ(doc["devices"][0]["deviceName"].asString(), "Office-2");
    EXPECT_TRUE(doc["devices"][0]["supported"].asBool());
    EXPECT_DOUBLE_EQ(doc["devices"][0]["tandrilVersion"].asDouble(), 3.5);
    EXPECT_TRUE(doc["devices"][1]["identified"].asBool());
    EXPECT_FALSE(doc["devices"][1]["supported"].asBool());
}

TEST_F(CliEndToEnd, InstallSuccessJsonAndReport)
{
    DevSimProfile named;
    // A device name holding a comma and double quotes, to exercise the report's CSV quoting.
    named.deviceName = "Office, \"East\"";
    DevSimProcess sim({{"127.15.3.1", named}, {"127.15.3.2", DevSimProfile()}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(70000));
    const std::string report = sandbox.Dir().File("report.csv");
    // Targets are given as .2 then .1, yet the outcomes and report rows come back ordered by
    // address.
    const CliResult r = sandbox.Run(
        {"install", "--json", "--package", package, "--report", report, "127.15.3.2", "127.15.3.1"}, kGoodCredentials);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    // Result 2 is the overall success code, matching status 2 (STATUS_SUCCEEDED) of every outcome.
    EXPECT_EQ(doc["result"].asInt(), 2);
    EXPECT_EQ(doc["summary"].asString(), "Setup succeed.");
    ASSERT_EQ(doc["outcomes"].size(), 2u) << r.out;
    for (const Json::Value& o : doc["outcomes"]) {
        EXPECT_EQ(o["status"].asInt(), 2);
        EXPECT_EQ(o["statusName"].asString(), "STATUS_SUCCEEDED");
        EXPECT_EQ(o["installResult"].asInt(), 0);
    }
    EXPECT_EQ(doc["outcomes"][0]["address"].asString(), "127.15.3.1");
    EXPECT_EQ(doc["outcomes"][0]["deviceName"].asString(), "Office, \"East\"");
    // The count includes every install command the upload sent; 70000 bytes take three of them.
    EXPECT_EQ(CountCommand(sim, "127.15.3.1", "install"), 3u);  // 70000 bytes: three chunks

    // Rows end in CRLF; a field holding a comma or quote is wrapped in quotes with inner quotes
    // doubled, and an empty detail leaves a trailing comma.
    EXPECT_EQ(ReadWholeFile(report),
              "address,device_name,status,status_name,message,detail\r\n"
              "127.15.3.1,\"Office, \"\"East\"\"\",2,STATUS_SUCCEEDED,installed,\r\n"
              "127.15.3.2,Vx-Device,2,STATUS_SUCCEEDED,installed,\r\n");

    // Retrying a report in which everything succeeded installs nothing.
    const std::string again = sandbox.Dir().File("again.csv");
    // No addresses on the command line: --retry-failed takes its targets from the report's failed
    // rows, and here there are none.
    const CliResult retry =
        sandbox.Run({"install", "--json", "--package", package, "--retry-failed", report, "--report", again});
    EXPECT_EQ(retry.exitCode, 0) << retry.err;
    const Json::Value none = ParseJson(retry.out);
    EXPECT_EQ(none["result"].asInt(), 2);
    EXPECT_EQ(none["outcomes"].size(), 0u);
    // Even an empty retry writes a report with its header line.
    EXPECT_EQ(ReadWholeFile(again), "address,device_name,status,status_name,message,detail\r\n");
    // Unchanged from the first run's three: the retry sent no install command at all.
    EXPECT_EQ(CountCommand(sim, "127.15.3.1", "install"), 3u);
}

TEST_F(CliEndToEnd, FailedDevicesAreReportedAndRetriedExactly)
{
    DevSimProfile otherPin;
    otherPin.adminPin = "9999";
    // .2 expects PIN 9999, so kGoodCredentials fail there; .3 has no simulator behind it.
    DevSimProcess sim({{"127.15.4.1", DevSimProfile()}, {"127.15.4.2", otherPin}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(1000));
    const std::string report = sandbox.Dir().File("report.csv");
    // 127.15.4.3 does not answer at all.
    const CliResult first =
        sandbox.Run({"install", "--package", package, "--report", report, "127.15.4.1", "127.15.4.2", "127.15.4.3"},
                    kGoodCredentials);
    EXPECT_EQ(first.exitCode, 1) << first.err;
    // The text summary groups failures: unreachable devices by address only, refused log-ins by
    // name and address.
    EXPECT_THAT(first.out, HasSubstr("Failed to connect to the following device(s):\n127.15.4.3"));
    EXPECT_THAT(
        first.out,
        HasSubstr("The authentication information of following device(s) are incorrect:\nVx-Device (127.15.4.2)"));
    const std::string text = ReadWholeFile(report);
    EXPECT_THAT(text, HasSubstr("127.15.4.1,Vx-Device,2,STATUS_SUCCEEDED,"));
    EXPECT_THAT(text, HasSubstr("127.15.4.2,Vx-Device,6,STATUS_AUTH_FAILED,"));
    // The never-reached device has an empty device_name and status 4 (STATUS_CONNECT_FAILED).
    EXPECT_THAT(text, HasSubstr("127.15.4.3,,4,STATUS_CONNECT_FAILED,"));
    const std::size_t installsOnFirst = CountCommand(sim, "127.15.4.1", "install");

    // The retry gets the right PIN for .2 from a file and touches .1 no more.
    const std::string creds = sandbox.Dir().Write(
        "creds.csv", "address,admin_id,admin_pin,remote_pin\n127.15.4.2,,9999,\n127.15.4.1,,0000,\n");
    const CliResult retry =
        sandbox.Run({"install", "--json", "--package", package, "--credentials", creds, "--retry-failed", report},
                    kGoodCredentials);
    // Still exit 1 because .3 fails again, although .2 now succeeds with PIN 9999.
    EXPECT_EQ(retry.exitCode, 1) << retry.err;
    const Json::Value doc = ParseJson(retry.out);
    ASSERT_EQ(doc["outcomes"].size(), 2u) << retry.out;
    EXPECT_EQ(doc["outcomes"][0]["address"].asString(), "127.15.4.2");
    EXPECT_EQ(doc["outcomes"][0]["status"].asInt(), 2);
    EXPECT_EQ(doc["outcomes"][1]["address"].asString(), "127.15.4.3");
    EXPECT_EQ(doc["outcomes"][1]["status"].asInt(), 4);
    // A device that was never reached has no install result: the key is present with a null value,
    // not absent.
    ASSERT_TRUE(doc["outcomes"][1].isMember("installResult"));
    EXPECT_TRUE(doc["outcomes"][1]["installResult"].isNull());
    EXPECT_EQ(doc["result"].asInt(), 1);
    EXPECT_EQ(CountCommand(sim, "127.15.4.1", "install"), installsOnFirst);
}

// Each failure names its cause: after the message on the text line, as
// "detail" in the JSON and in the report's last column.
TEST_F(CliEndToEnd, FailuresNameTheirCause)
{
    DevSimProfile stops;
    // Each Fault makes the simulator misbehave on one command: stop getInstallStatus with end code
    // 7, hang on install, answer install with an HTTP 500 page, or drop the echo connection.
    stops.faults.append(Fault("getInstallStatus", "stop", {{"endcode", 7}}));
    DevSimProfile hangs;
    hangs.faults.append(Fault("install", "hang"));
    DevSimProfile errorPage;
    errorPage.faults.append(Fault("install", "html", {{"httpStatus", 500}}));
    DevSimProfile silentService;
    silentService.faults.append(Fault("echo", "drop"));
    DevSimProcess sim({{"127.15.20.1", stops},
                       {"127.15.20.2", hangs},
                       {"127.15.20.3", errorPage},
                       {"127.15.20.4", silentService},
                       {"127.15.20.5", DevSimProfile()}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(1000));
    const std::vector<std::string> devices = {"127.15.20.1", "127.15.20.2", "127.15.20.3", "127.15.20.4",
                                              "127.15.20.5"};
    // One expected row per device, in address order, which is also the order of the JSON outcomes
    // checked below.
    const struct {
        const char* address;
        const char* line;    // the text line's message and clause
        const char* detail;  // "": none
    } expected[] = {
        {"127.15.20.1", "installation failed (install result -1): device end code 7", "device end code 7"},
        {"127.15.20.2", "failed to connect to the device (install result -3): no reply within 2 s (HttpRequestTimeout)",
         "no reply within 2 s (HttpRequestTimeout)"},
        {"127.15.20.3", "installation failed (install result -1): HTTP status 500", "HTTP status 500"},
        {"127.15.20.4",
         "failed to connect to the device: its installer service did not answer: connection closed by the device",
         "connection closed by the device"},
        {"127.15.20.5", "installed", ""},
    };

    const std::string report = sandbox.Dir().File("causes.csv");
    // A 2-second request timeout bounds the hanging device and gives the "no reply within 2 s"
    // wording expected above.
    std::vector<std::string> args = {"install", "--request-timeout", "2", "--package", package, "--report", report};
    args.insert(args.end(), devices.begin(), devices.end());
    const CliResult text = sandbox.Run(args, kGoodCredentials);
    EXPECT_EQ(text.exitCode, 1) << text.err;
    const std::string rows = ReadWholeFile(report);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.address);
        EXPECT_THAT(text.out, HasSubstr(e.line));
        EXPECT_THAT(rows, HasSubstr(std::string(e.address) + ","));
        // An empty detail string means the outcome has no cause, so no report column is checked.
        if (*e.detail) {
            // detail is the report's last column, so it is directly followed by the CRLF row end.
            EXPECT_THAT(rows, HasSubstr(std::string(",") + e.detail + "\r\n"));
        }
    }
    // The grouped summary is unchanged by the causes.
    EXPECT_THAT(text.out, HasSubstr("Failed to connect to the following device(s):\nVx-Device (127.15.20.2)"));

    args.push_back("--json");
    // Same arguments plus --json, run against the same simulator, so the same faults fire again.
    const CliResult json = sandbox.Run(args, kGoodCredentials);
    const Json::Value doc = ParseJson(json.out);
    ASSERT_EQ(doc["outcomes"].size(), 5u) << json.out;
    for (Json::ArrayIndex i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].address);
        const Json::Value& o = doc["outcomes"][i];
        // detail is always present in each outcome: a string when a cause is known, otherwise
        // null.
        ASSERT_TRUE(o.isMember("detail"));
        if (*expected[i].detail)
            EXPECT_EQ(o["detail"].asString(), expected[i].detail);
        else
            EXPECT_TRUE(o["detail"].isNull());
    }
}

// --max-failures counts installations that were attempted and failed; a
// device that never answered is reported but does not stop the rollout.
TEST_F(CliEndToEnd, MaxFailuresCountsOnlyAttemptedInstallations)
{
    DevSimProfile failsUpload;
    failsUpload.faults.append(Fault("install", "refuse", {{"errcode", 5}}));
    DevSimProcess sim({{"127.15.21.2", DevSimProfile()},
                       {"127.15.21.3", DevSimProfile()},
                       {"127.15.21.4", failsUpload},
                       {"127.15.21.5", failsUpload},
                       {"127.15.21.6", DevSimProfile()}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(1000));

    // 127.15.21.1 is switched off: nothing listens there.
    const CliResult off = sandbox.Run({"install", "--json", "--max-failures", "1", "--threads", "1", "--package",
                                       package, "127.15.21.1", "127.15.21.2", "127.15.21.3"},
                                      kGoodCredentials);
    const Json::Value offDoc = ParseJson(off.out);
    EXPECT_FALSE(offDoc["stoppedAfterFailures"].asBool()) << off.out;
    EXPECT_EQ(offDoc["succeeded"].asInt(), 2);
    EXPECT_EQ(offDoc["outcomes"][0]["status"].asInt(), 4);

    // .4 and .5 both refuse the upload, which reaches --max-failures 2; .6 is then left as status
    // 0 (not run) and never receives an install command.
    const CliResult failing = sandbox.Run({"install", "--json", "--max-failures", "2", "--threads", "1", "--package",
                                           package, "127.15.21.4", "127.15.21.5", "127.15.21.6"},
                                          kGoodCredentials);
    const Json::Value failingDoc = ParseJson(failing.out);
    EXPECT_TRUE(failingDoc["stoppedAfterFailures"].asBool()) << failing.out;
    EXPECT_EQ(failingDoc["outcomes"][2]["status"].asInt(), 0);
    EXPECT_EQ(CountCommand(sim, "127.15.21.6", "install"), 0u);
}

TEST_F(CliEndToEnd, OutputThatCannotBeWrittenIsAFailure)
{
    // A truncated JSON document in a file must not pass for a good run;
    // a reader that quit (| head) fails the run quietly.
    DevSimProcess sim({{"127.15.12.1", WithApp(true)}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(5000));
    const std::vector<std::vector<std::string>> commands = {
        {"status", "--json", "127.15.12.1"},
        {"identify", "--json", "127.15.12.1"},
        {"install", "--json", "--package", package, "127.15.12.1"},
        {"--version"},
    };
    // Writes to /dev/full fail with ENOSPC, so the expected message carries the platform's own
    // text for that error.
    const std::string noSpace = "cannot write standard output: " + std::string(std::strerror(ENOSPC));
    for (const auto& args : commands) {
        // Each command first must succeed normally, so a failure below comes from the output
        // alone.
        const CliResult good = sandbox.Run(args, kGoodCredentials);
        ASSERT_EQ(good.exitCode, 0) << args[0] << ": " << good.err;

        const CliResult full = sandbox.RunWithStdout({StdoutTarget::File, "/dev/full"}, args, kGoodCredentials);
        EXPECT_EQ(full.exitCode, 1) << args[0] << ": " << full.err;
        EXPECT_NE(full.err.find(noSpace), std::string::npos) << args[0] << ": " << full.err;

        // The reader closes the pipe early: the CLI must exit 1 by itself rather than die of
        // SIGPIPE (signal 0), and it stays silent about standard output.
        const CliResult quit = sandbox.RunWithStdout({StdoutTarget::QuitReader, ""}, args, kGoodCredentials);
        EXPECT_EQ(quit.exitCode, 1) << args[0] << ": " << quit.err;
        EXPECT_EQ(quit.signal, 0);
        EXPECT_EQ(quit.err.find("standard output"), std::string::npos) << args[0] << ": " << quit.err;
    }
}

TEST_F(CliEndToEnd, CredentialsTheLocaleCannotCarryAreRefused)
{
    // Under LC_ALL=C "pïn€" would go out as "p?n?" and come back as a
    // wrong PIN; status refuses it as install does, before any request.
    DevSimProcess sim({{"127.15.13.1", DevSimProfile()}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(5000));
    const std::string csv =
        sandbox.Dir().Write("c.csv", "address,admin_id,admin_pin,remote_pin\n127.15.13.1,admin,1234,r\xc3\xa9mote\n");
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> extra;
        const char* field;
    } const cases[] = {
        {{{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", "p\xc3\xafn\xe2\x82\xac"}}, {}, "admin_pin"},
        {{{"VX_ADMIN_ID", "adm\xc3\xafn"}, {"VX_ADMIN_PIN", "1234"}}, {}, "admin_id"},
        {{}, {"--credentials", csv}, "remote_pin"},
    };
    for (const Case& c : cases) {
        for (std::vector<std::string> args :
             {std::vector<std::string> {"status"}, std::vector<std::string> {"install", "--package", package}}) {
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            args.push_back("127.15.13.1");
            std::map<std::string, std::string> env = c.env;
            // LC_ALL=C is forced on top of each case's environment, so the non-ASCII credentials
            // cannot be represented.
            env["LC_ALL"] = "C";
            const CliResult r = sandbox.Run(args, env);
            EXPECT_EQ(r.exitCode, 2) << args[0] << " " << c.field << ": " << r.err;
            EXPECT_THAT(r.err, HasSubstr(std::string(c.field) + " of 127.15.13.1 cannot be represented"));
            // The refusal must not echo the credential's bytes back on either stream.
            EXPECT_THAT(r.err + r.out, Not(HasSubstr("p\xc3\xafn"))) << args[0];
        }
    }
    // All six refused runs together sent nothing to the device.
    EXPECT_TRUE(sim.CommandNames("127.15.13.1").empty());
}

// An installation logs in to every device: without credentials it would try
// an empty ID everywhere, and devices that lock an account after failed
// log-ins would lock. install refuses before it contacts anything; status
// reads the versions only.
TEST_F(CliEndToEnd, WithoutCredentialsNoDeviceIsLoggedInTo)
{
    DevSimProcess sim({{"127.15.1.20", WithApp(true)}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(10));
    const std::string header = "address,admin_id,admin_pin,remote_pin\r\n";
    const std::string otherDevice = sandbox.Dir().Write("other.csv", header + "127.15.1.99,admin,1234,\r\n");
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* message;
    };
    // Each case lacks usable credentials in a different way: none at all, an empty PIN, a file
    // with no row for the device, or a --found search without default credentials.
    const Case refused[] = {
        {{"install", "--package", package, "127.15.1.20"}, {}, "no credentials for 127.15.1.20"},
        {{"install", "--check", "127.15.1.20"}, {{"VX_ADMIN_PIN", ""}}, "no credentials for 127.15.1.20"},
        {{"install", "--package", package, "--credentials", otherDevice, "127.15.1.20"}, {}, "'*'"},
        {{"install", "--package", package, "--found", "127.15.1.20/32"}, {}, "needs default credentials"},
        {{"install", "--check", "--found", "--credentials", otherDevice, "127.15.1.20/32"}, {},
         "needs default credentials"},
    };
    for (const Case& c : refused) {
        const CliResult r = sandbox.Run(c.args, c.env);
        // Every refusal is an input error (exit 2) and its message names the ways to supply
        // credentials.
        EXPECT_EQ(r.exitCode, 2) << c.args.back() << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_THAT(r.err, HasSubstr("nothing was contacted"));
        EXPECT_THAT(r.err, HasSubstr("VX_ADMIN_ID"));
        EXPECT_THAT(r.err, HasSubstr("--ask-pin"));
    }
    EXPECT_TRUE(sim.CommandNames("127.15.1.20").empty());

    // The default row of a file on standard input gives the device its
    // credentials; so does VX_ADMIN_ID, even empty (the device refuses it).
    const CliResult star = sandbox.Run({"install", "--check", "--credentials", "-", "127.15.1.20"}, {},
                                       header + "*,admin,1234,\r\n");
    EXPECT_EQ(star.exitCode, 0) << star.err;
    EXPECT_THAT(star.out, HasSubstr("STATUS_PENDING"));
    // VX_ADMIN_ID set but empty still counts as credentials: the device is contacted and refuses
    // the log-in, giving exit 1.
    const CliResult emptyId = sandbox.Run({"install", "--check", "127.15.1.20"}, {{"VX_ADMIN_ID", ""}});
    EXPECT_EQ(emptyId.exitCode, 1) << emptyId.err;
    EXPECT_THAT(emptyId.out, HasSubstr("STATUS_AUTH_FAILED"));
    // A search with the default row passes the check (and then finds nothing).
    const CliResult found = sandbox.Run({"install", "--check", "--found", "--credentials", "-", "127.15.1.21/32"},
                                        {}, header + "*,admin,1234,\r\n");
    EXPECT_NE(found.exitCode, 2) << found.err;
    EXPECT_THAT(found.err, Not(HasSubstr("credentials")));

    // Commands logged so far, so that only the ones the next status run sends are compared.
    const std::size_t before = sim.CommandNames("127.15.1.20").size();
    const CliResult status = sandbox.Run({"status", "127.15.1.20"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("platform 3.5, command service 3.6"));
    EXPECT_THAT(status.out, Not(HasSubstr("application")));
    EXPECT_THAT(status.err, HasSubstr("no credentials for 1 of 1 device(s): their versions only"));
    const auto names = sim.CommandNames("127.15.1.20");
    // Without credentials, status sends one echo and nothing that would log in.
    EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end()),
              std::vector<std::string> {"echo"});
}

// A device that refuses the log-in answered: the summary counts it so, and
// says that it refused; the exit status still tells a failure.
TEST_F(CliEndToEnd, StatusCountsARefusedLogInAsAnswered)
{
    DevSimProcess sim({{"127.15.1.22", WithApp(true)}, {"127.15.1.23", WithApp(true)}});
    const std::string creds = sandbox.Dir().Write(
        "creds.csv", "address,admin_id,admin_pin,remote_pin\r\n127.15.1.22,admin,1234,\r\n127.15.1.23,admin,9999,\r\n");
    const CliResult r = sandbox.Run({"status", "--credentials", creds, "127.15.1.22", "127.15.1.23"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Both devices answered, so the summary counts 2 of 2, yet the refused log-in still makes the
    // exit status 1.
    EXPECT_THAT(r.out, HasSubstr("2 of 2 devices answered (1 refused the log-in)."));
}

TEST_F(CliEndToEnd, InputErrorsExitWithTwo)
{
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(10));
    const std::string empty = sandbox.Dir().Write("empty.bin", "");
    // The data row has two fields where the header has four.
    const std::string badCreds =
        sandbox.Dir().Write("bad.csv", "address,admin_id,admin_pin,remote_pin\n127.15.9.1,a\n");
    // A report missing required columns such as status_name, so it cannot be used for a retry.
    const std::string badReport = sandbox.Dir().Write("bad-report.csv", "address,status\n127.15.9.1,4\n");
    // Addresses that are no device, and more addresses than a run may have.
    const std::string thisHostCreds =
        sandbox.Dir().Write("host.csv", "address,admin_id,admin_pin,remote_pin\n0.0.0.0,a,1,\n");
    const std::string broadcastReport =
        sandbox.Dir().Write("broadcast.csv", "address,device_name,status,status_name,message\n255.255.255.255,,4,x,\n");
    std::string wideTargets;
    // 256 ranges of /20, each 4096 addresses, about a million targets in all, beyond what one run
    // accepts.
    for (int i = 0; i < 256; ++i)
        wideTargets += "10." + std::to_string(i) + ".16.0/20\n";
    const std::string wide = sandbox.Dir().Write("wide.txt", wideTargets);
    const std::vector<std::vector<std::string>> cases = {
        {"install", "--package", sandbox.Dir().File("missing.bin"), "127.15.9.1"},
        {"install", "--package", empty, "127.15.9.1"},
        {"install", "--package", sandbox.Dir().Path(), "127.15.9.1"},
        {"install", "--package", package, "--credentials", sandbox.Dir().File("none.csv"), "127.15.9.1"},
        {"install", "--package", package, "--credentials", badCreds, "127.15.9.1"},
        {"install", "--package", package, "--retry-failed", badReport},
        {"install", "--package", package, "--threads", "0", "127.15.9.1"},
        {"install", "--package", package, "--report", sandbox.Dir().File("no/such/dir.csv"), "127.15.9.1"},
        {"status", "127.15.9.01"},
        {"status", "127.15.9.1x"},
        {"status", "--credentials", badCreds},
        {"status", "--credentials", thisHostCreds},
        {"install", "--package", package, "--retry-failed", broadcastReport},
        {"identify", "--targets", wide},
        {"install", "--package", package, "127.15.0.0/20", "127.15.16.1", "127.15.16.2", "127.15.16.3"},
        {"identify", "10.0.0"},
        {"frobnicate"},
        {"help", "bogus"},
    };
    for (const auto& args : cases) {
        const CliResult r = sandbox.Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.front() << " " << args.back() << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
        // Input errors write only to standard error; standard output stays empty.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const CliResult help = sandbox.Run({"install", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("--retry-failed"));
}

TEST_F(CliEndToEnd, PinsNeverAppearInOutputOrLog)
{
    const std::string adminPin = "Zq9AdminPin77";
    const std::string remotePin = "Rm7RemotePin88";
    const std::string wrongPin = "Wx5WrongPin66";
    DevSimProfile profile;
    profile.adminPin = adminPin;
    profile.remotePin = remotePin;
    // With requireRemotePin the device needs the remote PIN as well, so that PIN is actually sent
    // on the wire.
    profile.requireRemotePin = true;
    DevSimProcess sim({{"127.15.6.1", profile}, {"127.15.6.2", profile}});
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(5000));
    // .1's row gives only the remote PIN, leaving the admin PIN to VX_ADMIN_PIN; .2's row gives a
    // quoted wrong admin PIN that the device refuses.
    const std::string creds = sandbox.Dir().Write("creds.csv",
                                                  "address,admin_id,admin_pin,remote_pin\n127.15.6.1,,," + remotePin +
                                                      "\n127.15.6.2,,\"" + wrongPin + "\",\n");
    const std::map<std::string, std::string> env = {{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", adminPin}};

    std::vector<CliResult> runs;
    runs.push_back(sandbox.Run({"status", "--credentials", creds}, env));
    runs.push_back(sandbox.Run({"status", "--json", "--credentials", creds}, env));
    runs.push_back(sandbox.Run(
        {"install", "--package", package, "--credentials", creds, "--report", sandbox.Dir().File("r.csv")}, env));
    // Exit 1 because .2's wrong PIN fails; .1 still appears in the output.
    EXPECT_EQ(runs.back().exitCode, 1) << runs.back().err;  // .2 has the wrong PIN
    EXPECT_THAT(runs.back().out, HasSubstr("127.15.6.1"));

    const std::string log = sandbox.LogText();
    EXPECT_FALSE(log.empty()) << "the log file should have been written";
    // No PIN, right or wrong, may appear on stdout or stderr of any of the three runs, in the log,
    // or in the report.
    for (const std::string& pin : {adminPin, remotePin, wrongPin}) {
        for (const CliResult& r : runs) {
            EXPECT_THAT(r.out, Not(HasSubstr(pin)));
            EXPECT_THAT(r.err, Not(HasSubstr(pin)));
        }
        EXPECT_THAT(log, Not(HasSubstr(pin)));
        EXPECT_THAT(ReadWholeFile(sandbox.Dir().File("r.csv")), Not(HasSubstr(pin)));
    }
}

TEST_F(CliEndToEnd, CtrlCLetsTheRunningInstallFinishAndStartsNoMore)
{
    // A hang-up (the ssh session dropped) stops a run as Ctrl-C does.
    for (const auto& [signalNumber, exitCode] : {std::pair {SIGINT, 130}, std::pair {SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(signalNumber));
        DevSimProfile slow;
        // Each device reply is delayed 250 ms, so the upload lasts long enough to be signalled
        // while still in progress.
        slow.delayMs = 250;
        DevSimProcess sim({{"127.15.7.1", slow}, {"127.15.7.2", slow}, {"127.15.7.3", slow}});
        // Four times 30720 bytes, so the upload to .1 takes several install commands.
        const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(4 * 30720));
        const std::string report = sandbox.Dir().File("stop-" + std::to_string(signalNumber) + ".csv");
        CliProcess cli({"install", "--json", "--threads", "1", "--package", package, "--report", report, "127.15.7.1",
                        "127.15.7.2", "127.15.7.3"},
                       sandbox.Environment(kGoodCredentials));

        // Wait until the first installation is under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 20 ms, for at most 60 s, until .1 has received its first install command.
        while (CountCommand(sim, "127.15.7.1", "install") == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(CountCommand(sim, "127.15.7.1", "install"), 0u);
        // One signal only: the running installation on .1 must finish, and .2 and .3 must never
        // start.
        cli.Signal(signalNumber);

        // A cancelled run ends with its status once everything is written.
        const CliResult r = cli.Wait();
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        const Json::Value doc = ParseJson(r.out);
        EXPECT_TRUE(doc["cancelled"].asBool());
        // notRun counts the devices left untouched by the cancel; they appear as status 0 with a
        // null installResult.
        EXPECT_EQ(doc["notRun"].asInt(), 2);
        ASSERT_EQ(doc["outcomes"].size(), 3u) << r.out;
        EXPECT_EQ(doc["outcomes"][0]["status"].asInt(), 2);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(doc["outcomes"][i]["status"].asInt(), 0);
            EXPECT_EQ(doc["outcomes"][i]["statusName"].asString(), "STATUS_NOT_RUN");
            ASSERT_TRUE(doc["outcomes"][i].isMember("installResult"));
            EXPECT_TRUE(doc["outcomes"][i]["installResult"].isNull());
        }
        EXPECT_EQ(doc["result"].asInt(), 1);
        // Each device is identified by its own task: those never started
        // were never identified either, so they go by their address.
        EXPECT_EQ(doc["summary"].asString(),
                  "Installation was not started on the following device(s):\n127.15.7.2\n127.15.7.3");
        EXPECT_EQ(CountCommand(sim, "127.15.7.2", "install"), 0u);
        EXPECT_EQ(CountCommand(sim, "127.15.7.3", "install"), 0u);
        // The report is complete, and nothing blocks the next run.
        const std::string rows = ReadWholeFile(report);
        for (const char* address : {"127.15.7.1,", "127.15.7.2,", "127.15.7.3,"})
            EXPECT_THAT(rows, HasSubstr(address));
        // No leftover report file with the ".partial" suffix may remain once the run has ended.
        EXPECT_NE(access((report + ".partial").c_str(), F_OK), 0);
    }
}

// A package rewritten in place (same size) while a device is sent it: that
// device fails with a package error, and the JSON's hash is the package as
// it was when the run started.
TEST_F(CliEndToEnd, PackageRewrittenDuringTheUploadIsNotReportedInstalled)
{
    DevSimProfile slow;
    slow.delayMs = 250;
    DevSimProcess sim("127.15.7.9", slow);
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(4 * 30720));
    std::string hashed;
    // The hash is taken before the run starts; the JSON must report this value even though the
    // file changes later.
    ASSERT_TRUE(Sha256OfFile(package, hashed));
    CliProcess cli({"install", "--json", "--package", package, "127.15.7.9"}, sandbox.Environment(kGoodCredentials));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountCommand(sim, "127.15.7.9", "install") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(CountCommand(sim, "127.15.7.9", "install"), 0u);
    {
        // Overwrites 9 bytes at offset 10 in place, so the file keeps its size and only its
        // content changes.
        std::fstream file(package, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(10);
        file.write("rewritten", 9);
    }

    const CliResult r = cli.Wait();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["outcomes"].size(), 1u) << r.out;
    EXPECT_EQ(doc["outcomes"][0]["statusName"].asString(), "STATUS_PACKAGE_ERROR");
    // Install result 3 goes with STATUS_PACKAGE_ERROR, distinct from the -1 of a device-side
    // failure.
    EXPECT_EQ(doc["outcomes"][0]["installResult"].asInt(), 3);
    EXPECT_EQ(doc["outcomes"][0]["detail"].asString(), "the package file changed while it was being sent");
    EXPECT_EQ(doc["package"]["sha256"].asString(), hashed);
}

TEST_F(CliEndToEnd, SecondCtrlCEndsAtOnce)
{
    DevSimProfile slow;
    slow.delayMs = 400;
    DevSimProcess sim("127.15.8.1", slow);
    // Eight times 30720 bytes, slowed by a 400 ms delay per reply, so the upload is still running
    // when the second signal comes.
    const std::string package = sandbox.Dir().Write("app.bin", PackageBytes(8 * 30720));
    // Ending at once leaves the workers running; under ThreadSanitizer that
    // is expected, not a leak to report.
    auto env = kGoodCredentials;
    env["TSAN_OPTIONS"] = "report_thread_leaks=0";
    const std::string report = sandbox.Dir().File("cut.csv");
    CliProcess cli({"install", "--package", package, "--report", report, "127.15.8.1"}, sandbox.Environment(env));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountCommand(sim, "127.15.8.1", "install") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cli.Signal(SIGINT);
    // The pause lets the first SIGINT be handled as a graceful stop before the second one demands
    // an immediate end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cli.Signal(SIGINT);
    // Waits at most 20 s: the second signal must end the process without waiting for the upload to
    // finish.
    const CliResult r = cli.Wait(std::chrono::seconds(20));
    EXPECT_EQ(r.exitCode, 130) << r.err;
    // Fewer than 8 install commands shows the upload was cut off before the whole package went
    // out.
    EXPECT_LT(CountCommand(sim, "127.15.8.1", "install"), 8u);
    // Cut off in its upload: the row names the device it was identified as.
    EXPECT_THAT(ReadWholeFile(report), HasSubstr("127.15.8.1,Vx-Device,7,STATUS_INSTALL_FAILED,")) << r.err;
}

}  // namespace
}  // namespace vx::test
