// What an install run prints and writes, against simulated devices on
// 127.32.x.y: the JSON members, the totals line, the report on standard
// output or over the report it retries, the run's language, versions as
// the device wrote them, and a quiet SNMP library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "CliRunner.h"
#include "foundation/TerminalText.h"
#include "support/DevSimProcess.h"

namespace vx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Most runs pass these credentials. Profiles whose adminPin is "9999" reject them, which the tests
// use to make a device fail.
const std::map<std::string, std::string> kCreds = {{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", "1234"}};
// The report as it is written now, and as earlier versions wrote it.
const char kHeader[] = "address,device_name,status,status_name,message,detail\r\n";
// This layout has no detail column. The first test feeds a report in this layout to
// --retry-failed.
const char kFiveColumnHeader[] = "address,device_name,status,status_name,message\r\n";

// Each test gets its own sandbox. Package writes a 40000-byte file of 'x' into it and returns its
// path, for use as the package to install.
class CliRunOutput : public ::testing::Test {
protected:
    CliSandbox sandbox;
    std::string Package() const { return sandbox.Dir().Write("app.bin", std::string(40000, 'x')); }
};

// The line of `text` that holds `needle`, without its line end.
std::string LineWith(const std::string& text, const std::string& needle)
{
    // Gives "" when the needle is absent, so an expectation on the line fails on its content.
    const auto at = text.find(needle);
    if (at == std::string::npos)
        return "";
    const auto start = text.rfind('\n', at);
    const auto begin = start == std::string::npos ? 0 : start + 1;
    // When no newline follows, find gives npos and substr takes the rest of the text.
    return text.substr(begin, text.find('\n', at) - begin);
}

// Four --json runs must each print a document that holds every top-level member and every outcome
// member. A value that is absent appears as null and is never left out. The runs after the loop
// then check which members are null in each kind of run.
TEST_F(CliRunOutput, EveryInstallDocumentHasEveryMemberNullWhenAbsent)
{
    DevSimProcess sim({{"127.32.1.1", DevSimProfile()}});
    const std::string package = Package();
    // The one device already succeeded in this report, so retrying its failures leaves nothing to
    // run.
    const std::string done = sandbox.Dir().Write(
        "done.csv", std::string(kFiveColumnHeader) + "127.32.1.1,Vx-Device,2,STATUS_SUCCEEDED,installed\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    } const cases[] = {
        {"install", {"install", "--json", "--package", package, "127.32.1.1"}, 0},
        {"check without a package", {"install", "--json", "--check", "127.32.1.1"}, 0},
        {"nothing to retry", {"install", "--json", "--package", package, "--retry-failed", done}, 0},
        {"not identified", {"install", "--json", "--package", package, "127.32.1.9"}, 1},
    };
    const char* const members[] = {"result", "outcomes", "summary",      "succeeded",
                                   "failed", "notRun",   "cancelled",    "stoppedAfterFailures",
                                   "check",  "ready",    "searchResult", "durationSeconds",
                                   "package", "searchError"};
    const char* const outcomeMembers[] = {"address", "deviceName", "status",  "statusName",
                                          "installResult", "message", "seconds", "versionBefore"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All runs share one simulator, so the state each run leaves on the device carries into
        // the later runs.
        const CliResult r = sandbox.Run(c.args, kCreds);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const Json::Value doc = ParseJson(r.out);
        for (const char* name : members)
            EXPECT_TRUE(doc.isMember(name)) << name << "\n" << r.out;
        for (const Json::Value& outcome : doc["outcomes"])
            for (const char* name : outcomeMembers)
                EXPECT_TRUE(outcome.isMember(name)) << name << "\n" << r.out;
        EXPECT_TRUE(doc["searchResult"].isNull());
        EXPECT_TRUE(doc["searchError"].isNull());
    }

    // Reruns the check after the loop, when the device already holds what the first case
    // installed.
    const Json::Value check = ParseJson(sandbox.Run(cases[1].args, kCreds).out);
    EXPECT_TRUE(check["package"].isNull());
    EXPECT_TRUE(check["check"].asBool());
    EXPECT_EQ(check["ready"].asInt(), 1);
    EXPECT_TRUE(check["outcomes"][0]["installResult"].isNull());
    EXPECT_EQ(check["outcomes"][0]["message"].asString(), "ready");
    // The check read the application list (the device runs what the first
    // case installed).
    EXPECT_TRUE(check["outcomes"][0]["versionBefore"].isString());
    EXPECT_TRUE(check["durationSeconds"].isDouble());

    const Json::Value installed = ParseJson(sandbox.Run(cases[0].args, kCreds).out);
    EXPECT_FALSE(installed["check"].asBool());
    EXPECT_TRUE(installed["ready"].isNull());
    EXPECT_EQ(installed["outcomes"][0]["installResult"].asInt(), 0);
    // Without --unless-version the installation reads no version first.
    EXPECT_TRUE(installed["outcomes"][0]["versionBefore"].isNull());

    // When nothing was retried, the duration is null instead of a number.
    EXPECT_TRUE(ParseJson(sandbox.Run(cases[2].args, kCreds).out)["durationSeconds"].isNull());
    const Json::Value unknown = ParseJson(sandbox.Run(cases[3].args, kCreds).out);
    EXPECT_TRUE(unknown["outcomes"][0]["deviceName"].isNull()) << unknown;
    EXPECT_TRUE(unknown["outcomes"][0]["installResult"].isNull()) << unknown;
    EXPECT_TRUE(unknown["outcomes"][0]["versionBefore"].isNull()) << unknown;
}

// --check without --package prints a pending status and exits 0. A named package that does not
// exist makes the check exit 2, as does an install given neither --check nor --package.
TEST_F(CliRunOutput, CheckWithoutPackageInTextAndWithAPackageThatIsMissing)
{
    DevSimProcess sim({{"127.32.2.1", DevSimProfile()}});
    const CliResult r = sandbox.Run({"install", "--check", "127.32.2.1"}, kCreds);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("STATUS_PENDING"));
    // A package that is given is still checked.
    const CliResult missing =
        sandbox.Run({"install", "--check", "--package", "/nonexistent.bin", "127.32.2.1"}, kCreds);
    EXPECT_EQ(missing.exitCode, 2);
    // Without --check, the package is needed.
    EXPECT_EQ(sandbox.Run({"install", "127.32.2.1"}, kCreds).exitCode, 2);
}

// In the first run .1 succeeds and .2 rejects the PIN, so the run exits 1. Retrying into the same
// report reruns only .2 and writes the six-column header. The row for .1 is copied unchanged.
TEST_F(CliRunOutput, RetryIntoTheSameReportKeepsTheRowsNotRetried)
{
    DevSimProfile wrongPin;
    wrongPin.adminPin = "9999";
    DevSimProcess sim({{"127.32.3.1", DevSimProfile()}, {"127.32.3.2", wrongPin}});
    const std::string package = Package();
    const std::string report = sandbox.Dir().File("r.csv");
    const CliResult first =
        sandbox.Run({"install", "--package", package, "--report", report, "127.32.3.1", "127.32.3.2"}, kCreds);
    EXPECT_EQ(first.exitCode, 1) << first.err;

    // .2 fails again: both rows stay, .1's as it was.
    const CliResult retry =
        sandbox.Run({"install", "--package", package, "--retry-failed", report, "--report", report}, kCreds);
    EXPECT_EQ(retry.exitCode, 1) << retry.err;
    // Only failed rows are retried, so .1 gets no result line in this run.
    EXPECT_THAT(retry.out, Not(HasSubstr("127.32.3.1 ")));
    const std::string text = ReadWholeFile(report);
    EXPECT_THAT(text, StartsWith(kHeader));
    // Each row ends in an empty detail field. The status of .2 is 6 after this retry.
    EXPECT_THAT(text, HasSubstr("\r\n127.32.3.1,Vx-Device,2,STATUS_SUCCEEDED,installed,\r\n127.32.3.2,Vx-Device,6,"));

    // Now .2 succeeds; a retry of a report in which all succeeded keeps all.
    const std::map<std::string, std::string> rightPin = {{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", "9999"}};
    // The first retry with the matching PIN makes .2 succeed. The second retries a report with no
    // failures and must still keep both rows.
    EXPECT_EQ(
        sandbox.Run({"install", "--package", package, "--retry-failed", report, "--report", report}, rightPin).exitCode,
        0);
    EXPECT_EQ(
        sandbox.Run({"install", "--package", package, "--retry-failed", report, "--report", report}, rightPin).exitCode,
        0);
    EXPECT_EQ(ReadWholeFile(report),
              std::string(kHeader) +
                  "127.32.3.1,Vx-Device,2,STATUS_SUCCEEDED,installed,\r\n"
                  "127.32.3.2,Vx-Device,2,STATUS_SUCCEEDED,installed,\r\n");
    // Another report file holds this run's rows only.
    const std::string other = sandbox.Dir().File("other.csv");
    // No credentials are passed here. With no failed row to retry, the run must still exit 0 and
    // the other report gets only the header.
    EXPECT_EQ(sandbox.Run({"install", "--package", package, "--retry-failed", report, "--report", other}).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(other), kHeader);
}

// Whatever follows the result text must be exactly the totals line and a newline, or nothing at
// all under -q. The pattern 0:0[0-9] allows a run of up to nine seconds.
TEST_F(CliRunOutput, TotalsAndDurationFollowTheResultText)
{
    DevSimProfile wrongPin;
    wrongPin.adminPin = "9999";
    DevSimProcess sim({{"127.32.4.1", DevSimProfile()}, {"127.32.4.2", wrongPin}});
    const std::string package = Package();
    struct Case {
        std::vector<std::string> args;
        std::string resultText;
        std::string totals;  // a regular expression; "" for none
    } const cases[] = {
        {{"install", "--package", package, "127.32.4.1"}, "\nSetup succeed.\n", "1 of 1 devices succeeded in 0:0[0-9]"},
        {{"install", "--package", package, "127.32.4.1", "127.32.4.2"},
         "Vx-Device (127.32.4.2)\n",
         "1 of 2 devices succeeded in 0:0[0-9] \\(1 failed, 0 not started\\)"},
        {{"install", "--check", "127.32.4.1", "127.32.4.2"},
         "\n1 of 2 devices are ready for the installation; nothing was uploaded.\n",
         "1 of 2 devices ready in 0:0[0-9] \\(1 failed, 0 not started\\)"},
        {{"install", "-q", "--package", package, "127.32.4.1"}, "\nSetup succeed.\n", ""},
    };
    for (const Case& c : cases) {
        const CliResult r = sandbox.Run(c.args, kCreds);
        // The result text stands as before; the totals come on the line below it.
        const auto at = r.out.find(c.resultText);
        ASSERT_NE(at, std::string::npos) << r.out;
        // rest holds everything after the result text, so any further output also fails the match.
        const std::string rest = r.out.substr(at + c.resultText.size());
        if (c.totals.empty())
            EXPECT_EQ(rest, "") << r.out;
        else
            EXPECT_THAT(rest, MatchesRegex(c.totals + "\n")) << r.out;
    }
}

TEST_F(CliRunOutput, ReportDashGoesToStandardOutputAlone)
{
    DevSimProcess sim({{"127.32.5.2", DevSimProfile()}, {"127.32.5.10", DevSimProfile()}});
    const std::string package = Package();
    const CliResult r =
        sandbox.Run({"install", "--package", package, "--report", "-", "127.32.5.10", "127.32.5.2"}, kCreds);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              std::string(kHeader) +
                  "127.32.5.2,Vx-Device,2,STATUS_SUCCEEDED,installed,\r\n"
                  "127.32.5.10,Vx-Device,2,STATUS_SUCCEEDED,installed,\r\n");
    // The result lines and the result text go to standard error then.
    EXPECT_THAT(r.err, HasSubstr("STATUS_SUCCEEDED"));
    EXPECT_THAT(r.err, HasSubstr("Setup succeed."));
    struct stat info {};
    // stat on "-" in the working directory shows that the dash was not taken as a file name.
    EXPECT_NE(stat("-", &info), 0) << "a file named - was created";

    const CliResult json =
        sandbox.Run({"install", "--json", "--package", package, "--report", "-", "127.32.5.2"}, kCreds);
    // The CSV and the JSON would both go to standard output, so the pair is a usage error with
    // exit status 2.
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_THAT(json.err, HasSubstr("--report - and --json"));
}

// Under a zh_CN.UTF-8 locale the rows, messages and totals are in Chinese, and no English
// "rejected" remains. One device name is made of wide characters.
TEST_F(CliRunOutput, AChineseLocaleGivesChineseRowsAndLinedUpColumns)
{
    DevSimProfile named;
    named.deviceName = "打印机-东";
    DevSimProfile wrongPin;
    wrongPin.adminPin = "9999";
    DevSimProcess sim({{"127.32.6.1", named}, {"127.32.6.2", wrongPin}});
    std::map<std::string, std::string> env = kCreds;
    env["LANG"] = "zh_CN.UTF-8";
    const CliResult r = sandbox.Run({"install", "--package", Package(), "127.32.6.1", "127.32.6.2"}, env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(LineWith(r.out, "127.32.6.1 "), HasSubstr("STATUS_SUCCEEDED           已安装"));
    EXPECT_THAT(LineWith(r.out, "127.32.6.2 "), HasSubstr("管理员识别码或 PIN 被拒绝"));
    EXPECT_THAT(r.out, Not(HasSubstr("rejected")));
    EXPECT_THAT(r.out, HasSubstr("以下设备的认证信息不正确:"));
    EXPECT_THAT(r.out, HasSubstr("2 台设备中 1 台安装成功"));
    // The status column starts at the same place on the screen.
    const std::string a = LineWith(r.out, "127.32.6.1 ");
    const std::string b = LineWith(r.out, "127.32.6.2 ");
    // DisplayWidth counts screen columns, not bytes, so the wide-character name and the plain one
    // must reach the same column before STATUS_.
    EXPECT_EQ(DisplayWidth(a.substr(0, a.find("STATUS_"))), DisplayWidth(b.substr(0, b.find("STATUS_")))) << r.out;
}

// The device reports "3.10". identify and status must print that string as written, while the
// comparison reads it as 3.1 and so reports it as too old.
TEST_F(CliRunOutput, VersionsAppearAsTheDeviceWroteThem)
{
    DevSimProfile old;
    old.tandrilVersion = "3.10";  // read as 3.1: below 3.3
    DevSimProcess sim({{"127.32.7.1", old}});
    const CliResult r = sandbox.Run({"identify", "127.32.7.1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("platform 3.10, command service 3.6"));
    EXPECT_THAT(r.out, HasSubstr("too old: platform version 3.10 (needs 3.3 or later)"));
    const CliResult status = sandbox.Run({"status", "127.32.7.1"});
    EXPECT_THAT(status.out, HasSubstr("platform 3.10, command service 3.6"));
}

// With an SNMP state folder the library has not used, neither identify nor install --check may
// write "snmp" or a directory-creation message to standard error.
TEST_F(CliRunOutput, TheSnmpLibraryWritesNothingToTheTerminal)
{
    DevSimProcess sim({{"127.32.8.1", DevSimProfile()}});
    // A folder the library has not seen: it would make cert_indexes there
    // and say so on standard error.
    const std::string fresh = sandbox.Dir().Path() + "/snmp-state";
    for (const char* command : {"identify", "install"}) {
        std::vector<std::string> args = {command, "127.32.8.1"};
        if (std::string(command) == "install")
            args.insert(args.begin() + 1, "--check");
        // Only VX_ADMIN_ID is passed, with no PIN.
        const CliResult r = sandbox.Run(args, {{"SNMP_PERSISTENT_DIR", fresh}, {"VX_ADMIN_ID", "admin"}});
        EXPECT_THAT(r.err, Not(HasSubstr("Created directory"))) << command;
        EXPECT_THAT(r.err, Not(HasSubstr("snmp"))) << command;
    }
}

}  // namespace
}  // namespace vx::test
