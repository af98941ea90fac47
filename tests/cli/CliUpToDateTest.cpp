// install --unless-version against simulated devices on 127.15.30.x and 127.15.31.x: a
// device already at the version, enabled, is sent nothing and counts as a
// success everywhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "support/DevSimProcess.h"

namespace vx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Environment for most runs. Run passes only these besides the sandbox's own variables, so a run
// given no map has no credentials. wrongPin changes a device's adminPin to make it refuse this
// one.
const std::map<std::string, std::string> kCredentials = {{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", "1234"}};
// Version asked for by every --unless-version here, and the version At makes a device report once
// it has been installed.
const std::string kVersion = "2.4.1";

// A device whose application 56 is at `version` (none when empty), and
// which runs kVersion after an installation.
DevSimProfile At(const std::string& version, bool enabled = true)
{
    DevSimProfile profile;
    // Set even when the listed version differs, so after one installation a second run of the same
    // fleet finds every device at kVersion.
    profile.installedVersion = kVersion;
    // An empty version leaves applications empty; that is the "not installed" device.
    if (!version.empty()) {
        Json::Value app(Json::objectValue);
        app["appNo"] = 56;
        app["enable"] = enabled;
        app["version"] = version;
        // The single list entry is application 56, with the given enable flag and version text.
        profile.applications.append(app);
    }
    return profile;
}

// Counts commands with this name that the simulator recorded for the address, over every run
// against that simulator so far. Tests compare counts taken before and after a run to see what
// that one run sent.
std::size_t Commands(const DevSimProcess& sim, const std::string& address, const std::string& name)
{
    const std::vector<std::string> names = sim.CommandNames(address);
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The devices of a run and what --unless-version 2.4.1 makes of each.
struct DeviceCase {
    // A C string that Fleet points into its static deque, so it outlives the vector of cases.
    const char* address;
    DevSimProfile profile;
    const char* statusName;  // of the installation
    const char* checkName;   // of --check
    // Label given to SCOPED_TRACE, so a failing expectation names its device.
    const char* why;
    const char* versionBefore = nullptr;  // as the device lists it before the run
};

// The same five devices on 127.15.<block>.1 to .5: tests that run at the
// same time need simulators of their own.
std::vector<DeviceCase> Fleet(int block)
{
    // push_back on a deque never moves existing elements, so pointers from earlier calls stay
    // valid; a vector could reallocate and leave them dangling. The deque gains five entries per
    // call.
    static std::deque<std::string> addresses;  // keeps the texts where they are
    const std::string prefix = "127.15." + std::to_string(block) + ".";
    // Addresses start empty and are filled in below. The disabled device at 2.4.1 is still
    // installed, because only an enabled device at the version is up to date.
    std::vector<DeviceCase> cases = {
        {"", At(kVersion), "STATUS_UP_TO_DATE", "STATUS_UP_TO_DATE", "at the version, enabled"},
        {"", At(kVersion, false), "STATUS_SUCCEEDED", "STATUS_PENDING", "at the version, disabled"},
        {"", At("2.4.0"), "STATUS_SUCCEEDED", "STATUS_PENDING", "an older version"},
        {"", At("2.4.10"), "STATUS_SUCCEEDED", "STATUS_PENDING", "the same number, other text"},
        {"", At(""), "STATUS_SUCCEEDED", "STATUS_PENDING", "not installed"},
    };
    // versionBefore for each case, in the same order; 2.4.10 must not match 2.4.1.
    const char* const before[] = {"2.4.1", "2.4.1", "2.4.0", "2.4.10", ""};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        addresses.push_back(prefix + std::to_string(i + 1));
        cases[i].address = addresses.back().c_str();
        cases[i].versionBefore = before[i];
    }
    return cases;
}

// Keeps the cases' order; the tests read outcome i as cases[i], so they expect outcomes in
// argument order.
std::vector<FleetDevice> Devices(const std::vector<DeviceCase>& cases)
{
    std::vector<FleetDevice> devices;
    for (const DeviceCase& c : cases)
        devices.push_back({c.address, c.profile});
    return devices;
}

// Each test gets a fresh sandbox and a 1000-byte package file in the sandbox's directory.
class CliUpToDate : public ::testing::Test {
protected:
    std::vector<std::string> InstallArgs(const std::vector<DeviceCase>& cases, std::vector<std::string> options)
    {
        // Subcommand and --unless-version come first, then the test's options, with the device
        // addresses last.
        std::vector<std::string> args = {"install", "--unless-version", kVersion};
        args.insert(args.end(), options.begin(), options.end());
        for (const DeviceCase& c : cases)
            args.push_back(c.address);
        return args;
    }

    CliSandbox sandbox;
    // Members are initialized in declaration order, so this relies on sandbox being declared above
    // it.
    const std::string package = sandbox.Dir().Write("app.bin", std::string(1000, 'x'));
};

TEST_F(CliUpToDate, OnlyDevicesNotAtTheVersionAreUploadedTo)
{
    const std::vector<DeviceCase> cases = Fleet(30);
    DevSimProcess sim(Devices(cases));
    const std::string report = sandbox.Dir().File("report.csv");
    const CliResult r =
        sandbox.Run(InstallArgs(cases, {"--json", "--package", package, "--report", report}), kCredentials);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    // ASSERT stops the test before the loop indexes outcomes that are not there.
    ASSERT_EQ(doc["outcomes"].size(), cases.size()) << r.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DeviceCase& c = cases[i];
        SCOPED_TRACE(c.why);
        const Json::Value& o = doc["outcomes"][static_cast<Json::ArrayIndex>(i)];
        EXPECT_EQ(o["statusName"].asString(), c.statusName);
        // Whether the device is expected to be up to date is derived from its expected status, so
        // the checks below hold in both directions.
        const bool upToDate = std::string(c.statusName) == "STATUS_UP_TO_DATE";
        EXPECT_EQ(o["changed"].asBool(), !upToDate);
        EXPECT_EQ(o["versionBefore"], c.versionBefore);
        // An up-to-date device gets no install command and no package record; every other device
        // gets both.
        EXPECT_EQ(Commands(sim, c.address, "install") > 0, !upToDate);
        EXPECT_EQ(sim.Record(c.address)["package"].isObject(), !upToDate);
        if (upToDate) {
            EXPECT_EQ(o["status"].asInt(), 11);
            EXPECT_EQ(o["message"].asString(), "already at 2.4.1");
            EXPECT_TRUE(o["installResult"].isNull());
            EXPECT_EQ(Commands(sim, c.address, "enableApp"), 0u);
        }
    }
    EXPECT_EQ(doc["result"].asInt(), 2);
    EXPECT_EQ(doc["summary"].asString(), "Setup succeed.");
    // Up-to-date devices are counted apart from successes: 4 succeeded plus 1 up to date covers
    // all 5 devices.
    EXPECT_EQ(doc["succeeded"].asInt(), 4);
    EXPECT_EQ(doc["upToDate"].asInt(), 1);
    EXPECT_EQ(doc["failed"].asInt(), 0);
    EXPECT_TRUE(doc["changed"].asBool());
    // The device that was at the version but disabled is enabled now.
    EXPECT_TRUE(sim.Record("127.15.30.2")["app"]["enabled"].asBool());
    // Report row for the up-to-date device: address, name, status, status name and message, then
    // an empty last field, ending in CRLF.
    EXPECT_THAT(ReadWholeFile(report), HasSubstr("127.15.30.1,Vx-Device,11,STATUS_UP_TO_DATE,already at 2.4.1,\r\n"));

    // The second run finds every device at the version: nothing sent,
    // nothing changed, still a success, counted apart in the text.
    std::map<std::string, std::size_t> installs;
    // Snapshot of install counts before the second run, because Commands counts over the
    // simulator's whole life.
    for (const DeviceCase& c : cases)
        installs[c.address] = Commands(sim, c.address, "install");
    const CliResult again = sandbox.Run(InstallArgs(cases, {"--json", "--package", package}), kCredentials);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const Json::Value second = ParseJson(again.out);
    EXPECT_FALSE(second["changed"].asBool());
    EXPECT_EQ(second["upToDate"].asInt(), 5);
    // Every device now reports kVersion (installedVersion), so all 5 are up to date and none
    // counts as succeeded.
    EXPECT_EQ(second["succeeded"].asInt(), 0);
    for (const DeviceCase& c : cases)
        EXPECT_EQ(Commands(sim, c.address, "install"), installs[c.address]) << c.address;
    // The device that had no application before now also reports kVersion.
    for (const Json::Value& o : second["outcomes"])
        EXPECT_EQ(o["versionBefore"], kVersion) << o;

    // Same run without --json, to check the text summary.
    const CliResult text = sandbox.Run(InstallArgs(cases, {"--package", package}), kCredentials);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Setup succeed."));
    EXPECT_THAT(text.out, HasSubstr("STATUS_UP_TO_DATE          already at 2.4.1\n"));
    // Only the start of the elapsed time is matched, since the rest varies from run to run.
    EXPECT_THAT(text.out, HasSubstr("5 of 5 devices succeeded in 0:0"));
    EXPECT_THAT(text.out, HasSubstr(": 0 installed, 5 already at 2.4.1\n"));
}

TEST_F(CliUpToDate, CheckSaysWhichDevicesWouldChange)
{
    const std::vector<DeviceCase> cases = Fleet(31);
    DevSimProcess sim(Devices(cases));
    // No --package is given: --check sends nothing, so it needs no file.
    const CliResult r = sandbox.Run(InstallArgs(cases, {"--json", "--check"}), kCredentials);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["outcomes"].size(), cases.size()) << r.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].why);
        const Json::Value& o = doc["outcomes"][static_cast<Json::ArrayIndex>(i)];
        EXPECT_EQ(o["statusName"].asString(), cases[i].checkName);
        // A device is reported as changed exactly when --check finds it pending.
        EXPECT_EQ(o["changed"].asBool(), std::string(cases[i].checkName) == "STATUS_PENDING");
        EXPECT_EQ(o["versionBefore"], cases[i].versionBefore);
        // --check must send no install command to any device, pending or not.
        EXPECT_EQ(Commands(sim, cases[i].address, "install"), 0u);
    }
    // ready counts the four pending devices; the up-to-date one is counted apart.
    EXPECT_EQ(doc["ready"].asInt(), 4);
    EXPECT_EQ(doc["upToDate"].asInt(), 1);
    EXPECT_TRUE(doc["changed"].asBool());

    const CliResult text = sandbox.Run(InstallArgs(cases, {"--check"}), kCredentials);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The sentence and the totals line count the devices ready as the rows do.
    EXPECT_THAT(text.out, HasSubstr("4 of 5 devices are ready for the installation; nothing was uploaded.\n"));
    EXPECT_THAT(text.out, HasSubstr("4 of 5 devices ready in 0:0"));
    EXPECT_THAT(text.out, HasSubstr(", 1 already at 2.4.1\n"));

    // Nothing would change: the overall "changed" is false.
    const std::vector<DeviceCase> current = {cases[0]};
    const CliResult none = sandbox.Run(InstallArgs(current, {"--json", "--check"}), kCredentials);
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_FALSE(ParseJson(none.out)["changed"].asBool());
}

// A device whose getApplicationList answer is changed by `set` (members of
// the reply) and `omit`, at kVersion otherwise.
DevSimProfile ListReply(Json::Value set, std::vector<std::string> omit = {})
{
    // Built from a device at kVersion, so only the altered reply can keep it from being up to
    // date.
    DevSimProfile profile = At(kVersion);
    // Names of the members to remove from the reply, as a JSON array for the fault.
    Json::Value omitted(Json::arrayValue);
    for (const std::string& member : omit)
        omitted.append(member);
    profile.faults.append(Fault("getApplicationList", "reply", {{"set", set}, {"omit", omitted}}));
    return profile;
}

// What --check says of a device is what the installation then does: a list
// that proves nothing is ready (and installed) with the same detail, a
// reply over the size limit fails with the same message and detail.
TEST_F(CliUpToDate, CheckGivesTheVerdictOfTheRun)
{
    // A 17 MiB body of spaces (17825792 bytes), larger than the 16 MiB limit named in the expected
    // detail.
    DevSimProfile tooLarge = At(kVersion);
    tooLarge.faults.append(Fault("getApplicationList", "body",
                                 {{"body", std::string(17 * 1024 * 1024, ' ')}, {"contentType", "application/json"}}));
    // Eight devices whose replies are each malformed in a different way; the check run's verdict
    // is compared with the installation's, device by device.
    const struct {
        const char* address;
        DevSimProfile profile;
        const char* why;
    } devices[] = {
        {"127.15.33.1", ListReply(ParseJson(R"({"applist":[{"appNo":56,"version":"2.4.1"}]})")), "enable missing"},
        {"127.15.33.2", ListReply(ParseJson(R"({"applist":[{"appNo":"56","enable":true,"version":"2.4.1"}]})")),
         "appNo as a string"},
        {"127.15.33.3", ListReply(ParseJson(R"({"applist":[{"appNo":56,"enable":"true","version":"2.4.1"}]})")),
         "enable as \"true\""},
        {"127.15.33.4", ListReply(ParseJson(R"({"applist":{"appNo":56,"enable":true,"version":"2.4.1"}})")),
         "applist as an object"},
        {"127.15.33.5", ListReply(Json::Value(Json::objectValue), {"num"}), "no num"},
        {"127.15.33.6",
         ListReply(ParseJson(
             R"({"num":2,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"},{"appNo":56,"enable":false,"version":"1.0"}]})")),
         "two entries 56"},
        {"127.15.33.7", ListReply(ParseJson(R"({"applist":[{"appNo":56,"enable":1,"version":"2.4.1"}]})")),
         "enable as 1"},
        {"127.15.33.8", tooLarge, "a reply over the size limit"},
    };
    std::vector<FleetDevice> fleet;
    std::vector<std::string> args = {"install", "--json", "--unless-version", kVersion};
    for (const auto& d : devices) {
        fleet.push_back({d.address, d.profile});
        args.push_back(d.address);
    }
    DevSimProcess sim(fleet);
    std::vector<std::string> checkArgs = args;
    checkArgs.push_back("--check");
    // The check runs first against the same simulator; it sends no install, so the installation
    // starts from the same device state.
    const Json::Value check = ParseJson(sandbox.Run(checkArgs, kCredentials).out);
    // --package is added only for the real run.
    args.insert(args.end(), {"--package", package});
    const Json::Value run = ParseJson(sandbox.Run(args, kCredentials).out);
    ASSERT_EQ(check["outcomes"].size(), std::size(devices)) << check;
    ASSERT_EQ(run["outcomes"].size(), std::size(devices)) << run;
    for (Json::ArrayIndex i = 0; i < std::size(devices); ++i) {
        SCOPED_TRACE(devices[i].why);
        const Json::Value& c = check["outcomes"][i];
        const Json::Value& r = run["outcomes"][i];
        EXPECT_EQ(c["address"], r["address"]);
        // The detail must match between the two runs in both branches.
        EXPECT_EQ(c["detail"], r["detail"]);
        // Branches on what the installation did. If it succeeded, --check must have called the
        // device ready because its list was not trusted. Otherwise both runs must fail to connect
        // with the same message.
        if (r["statusName"].asString() == "STATUS_SUCCEEDED") {
            EXPECT_EQ(c["statusName"].asString(), "STATUS_PENDING");
            EXPECT_EQ(c["message"].asString(), "ready");
            EXPECT_THAT(c["detail"].asString(), HasSubstr("application list not trusted: "));
            EXPECT_GT(Commands(sim, devices[i].address, "install"), 0u);
        } else {
            EXPECT_EQ(r["statusName"].asString(), "STATUS_CONNECT_FAILED");
            EXPECT_EQ(c["statusName"], r["statusName"]);
            EXPECT_EQ(c["message"], r["message"]);
            EXPECT_EQ(c["detail"].asString(), "reply too large (over 16 MiB)");
        }
    }
    // Index 5 is the sixth device, the one with two entries for application 56; its detail text is
    // checked in full.
    EXPECT_EQ(check["outcomes"][5]["detail"].asString(),
              "application list not trusted: two entries for application 56");
}

// status says whether a list would prove the version, and shows the
// version whole.
TEST_F(CliUpToDate, StatusSaysWhetherTheListIsProof)
{
    // The explicit length of 10 keeps the NUL and the bytes after it; a plain string literal
    // constructor would stop at the NUL and give "2.4.1".
    const std::string nulVersion("2.4.1\0evil", 10);
    const std::vector<FleetDevice> fleet = {
        {"127.15.34.1",
         ListReply(ParseJson(
             R"({"num":2,"applist":[{"appNo":56,"enable":true,"version":"2.4.1"},{"appNo":56,"enable":false,"version":"1.0"}]})"))},
        {"127.15.34.2", At(nulVersion)},
        {"127.15.34.3", At(kVersion)},
    };
    DevSimProcess sim(fleet);
    const CliResult r = sandbox.Run({"status", "--json", "127.15.34.1", "127.15.34.2", "127.15.34.3"}, kCredentials);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["devices"].size(), 3u) << r.out;
    EXPECT_EQ(doc["devices"][0]["appState"].asString(), "enabled");
    EXPECT_EQ(doc["devices"][0]["appVersion"].asString(), kVersion);
    // A list with two entries for 56 still shows the enabled 2.4.1 entry, but it is marked
    // untrusted.
    EXPECT_EQ(doc["devices"][0]["appListTrusted"], Json::Value(false));
    // In JSON the version comes back whole, including the NUL and what follows it.
    EXPECT_EQ(doc["devices"][1]["appVersion"].asString(), nulVersion);
    EXPECT_EQ(doc["devices"][1]["appListTrusted"], Json::Value(true));
    EXPECT_EQ(doc["devices"][2]["appListTrusted"], Json::Value(true));
    // Without credentials the list is not read, so trust is null rather than true or false.
    const CliResult none = sandbox.Run({"status", "--json", "127.15.34.3"});
    EXPECT_TRUE(ParseJson(none.out)["devices"][0]["appListTrusted"].isNull()) << none.out;

    const CliResult text = sandbox.Run({"status", "127.15.34.1", "127.15.34.2", "127.15.34.3"}, kCredentials);
    EXPECT_THAT(text.out,
                HasSubstr("application enabled 2.4.1 (unverified: application list not trusted: two "
                          "entries for application 56)\n"));
    // In text output the NUL is printed as the escape \x00, so the line shows the whole version.
    EXPECT_THAT(text.out, HasSubstr("application enabled 2.4.1\\x00evil\n"));
    EXPECT_THAT(text.out, HasSubstr("application enabled 2.4.1\n"));

    // The version with the NUL is not the one asked for: installed.
    const CliResult run = sandbox.Run(
        {"install", "--json", "--unless-version", kVersion, "--package", package, "127.15.34.2"}, kCredentials);
    // The versions are compared whole: "2.4.1\0evil" differs from "2.4.1", so this device is
    // installed.
    EXPECT_EQ(ParseJson(run.out)["outcomes"][0]["statusName"].asString(), "STATUS_SUCCEEDED") << run.out;
    EXPECT_GT(Commands(sim, "127.15.34.2", "install"), 0u);
}

// An up-to-date device is no failure for --max-failures, the exit status
// or --retry-failed.
TEST_F(CliUpToDate, UpToDateIsNeverAFailure)
{
    // This device lists 2.0 and has its install command refused with the given error code.
    DevSimProfile failsUpload = At("2.0");
    failsUpload.faults.append(Fault("install", "refuse", {{"errcode", 5}}));
    // --threads 1 makes devices run one at a time in order, so after the one failure allowed by
    // --max-failures the fourth device is never started.
    const std::vector<DeviceCase> cases = {
        {"127.15.30.11", At(kVersion), "STATUS_UP_TO_DATE", "", "first, at the version"},
        {"127.15.30.12", At(kVersion), "STATUS_UP_TO_DATE", "", "second, at the version"},
        {"127.15.30.13", failsUpload, "STATUS_INSTALL_FAILED", "", "the first failure"},
        {"127.15.30.14", At("2.0"), "STATUS_NOT_RUN", "", "after the limit"},
    };
    DevSimProcess sim(Devices(cases));
    const std::string report = sandbox.Dir().File("report.csv");
    const CliResult r = sandbox.Run(
        InstallArgs(cases,
                    {"--json", "--package", package, "--threads", "1", "--max-failures", "1", "--report", report}),
        kCredentials);
    // The one failure makes the exit status 1 even though two devices were up to date.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["outcomes"].size(), cases.size()) << r.out;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(doc["outcomes"][static_cast<Json::ArrayIndex>(i)]["statusName"].asString(), cases[i].statusName)
            << cases[i].why;
    EXPECT_TRUE(doc["stoppedAfterFailures"].asBool());
    EXPECT_EQ(doc["failed"].asInt(), 1);
    // The summary must not name the up-to-date device.
    EXPECT_THAT(doc["summary"].asString(), Not(HasSubstr("127.15.30.11")));

    // The retry takes the failed and the unstarted device, not the others.
    const std::size_t listsBefore = Commands(sim, "127.15.30.11", "getApplicationList");
    const CliResult retry =
        sandbox.Run({"install", "--json", "--unless-version", kVersion, "--package", package, "--retry-failed", report},
                    kCredentials);
    const Json::Value retried = ParseJson(retry.out);
    ASSERT_EQ(retried["outcomes"].size(), 2u) << retry.out;
    EXPECT_EQ(retried["outcomes"][0]["address"].asString(), "127.15.30.13");
    EXPECT_EQ(retried["outcomes"][1]["address"].asString(), "127.15.30.14");
    // The device that was never started installs normally on the retry.
    EXPECT_EQ(retried["outcomes"][1]["statusName"].asString(), "STATUS_SUCCEEDED");
    EXPECT_EQ(Commands(sim, "127.15.30.11", "getApplicationList"), listsBefore);
}

// Only the exit status: a device that failed still fails the run when
// the others are up to date.
TEST_F(CliUpToDate, ExitStatusCountsUpToDateAsSuccess)
{
    DevSimProfile wrongPin = At(kVersion);
    // Any PIN other than the "1234" in kCredentials; this device is expected to fail.
    wrongPin.adminPin = "9999";
    const struct {
        const char* name;
        std::vector<DeviceCase> devices;
        int exitCode;
    } runs[] = {
        {"all up to date", {{"127.15.30.21", At(kVersion), "", "", ""}}, 0},
        {"up to date and installed",
         {{"127.15.30.22", At(kVersion), "", "", ""}, {"127.15.30.23", At("1.0"), "", "", ""}},
         0},
        {"up to date and failed",
         {{"127.15.30.24", At(kVersion), "", "", ""}, {"127.15.30.25", wrongPin, "", "", ""}},
         1},
    };
    // Each run gets its own simulator, created and destroyed within the loop iteration; the
    // address suffixes .21 to .25 do not repeat.
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        DevSimProcess sim(Devices(run.devices));
        // Text output only; the empty status and reason fields of these cases are not used.
        const CliResult r = sandbox.Run(InstallArgs(run.devices, {"--package", package}), kCredentials);
        EXPECT_EQ(r.exitCode, run.exitCode) << r.out << r.err;
    }
}

}  // namespace
}  // namespace vx::test
