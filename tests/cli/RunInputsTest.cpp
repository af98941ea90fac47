// The addresses of a run as each input gives them: typed targets, targets
// files, credentials rows and reports to retry pass one address check and
// one total.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "cli/CommandLine.h"
#include "cli/Credentials.h"
#include "jobs/InstallReport.h"
#include "jobs/TargetAddresses.h"
#include "harness/TempDir.h"

namespace {

const char* const kCredentialsHeader = "address,admin_id,admin_pin,remote_pin\n";
const char* const kReportHeader = "address,device_name,status,status_name,message\n";

// Written in binary so the line ends stay as given. The readers below reuse one name per kind, so
// each call replaces the previous file in the directory.
std::string WriteFile(const vx::test::TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// path stays empty for the command line and for targets text, which is parsed from memory, so the
// test checks the file name in the error only when path is set.
struct InputResult {
    bool ok = false;
    std::string error;
    std::string path;  // the file read, "" for the command line
};

// Reads 10.0.0.1 and then address (on line 3 of a file) as one input of a
// run.
using InputReader = std::function<InputResult(const vx::test::TempDir&, const std::string&)>;

// The address under test is the third argument, after the command and 10.0.0.1.
InputResult FromCommandLine(const vx::test::TempDir&, const std::string& address)
{
    InputResult r;
    CliOptions options;
    r.ok = ParseCommandLine({"status", "10.0.0.1", address}, options, r.error);
    return r;
}

InputResult FromTargetsFile(const vx::test::TempDir&, const std::string& address)
{
    InputResult r;
    std::vector<std::string> out;
    r.ok = ParseTargetsText("# lab\n10.0.0.1\n" + address + "\n", out, r.error);
    return r;
}

InputResult FromCredentialsFile(const vx::test::TempDir& dir, const std::string& address)
{
    InputResult r;
    r.path =
        WriteFile(dir, "creds.csv", std::string(kCredentialsHeader) + "10.0.0.1,admin,1,\n" + address + ",admin,2,\n");
    CredentialsFile file;
    r.ok = LoadCredentialsFile(r.path, file, r.error);
    return r;
}

// The address row has status 4, not a success, so it is taken for retry and its address is
// checked.
InputResult FromRetryReport(const vx::test::TempDir& dir, const std::string& address)
{
    InputResult r;
    r.path = WriteFile(dir, "report.csv",
                       std::string(kReportHeader) + "10.0.0.1,,2,STATUS_SUCCEEDED,\n" + address +
                           ",,4,STATUS_CONNECT_FAILED,\n");
    std::vector<std::string> addresses;
    r.ok = LoadRetryAddresses(r.path, addresses, r.error);
    return r;
}

TEST(RunInputs, EveryInputRefusesWhatCannotBeADevice)
{
    const struct {
        const char* name;
        InputReader read;
        bool fromFile;
    } inputs[] = {
        {"command line", FromCommandLine, false},
        {"targets file", FromTargetsFile, true},
        {"credentials file", FromCredentialsFile, true},
        {"retry report", FromRetryReport, true},
    };
    const char* const forbidden[] = {"0.0.0.0",         "0.1.2.3",   "224.0.0.1",
                                     "239.255.255.250", "240.0.0.1", "255.255.255.255"};
    vx::test::TempDir dir;
    for (const auto& input : inputs) {
        ASSERT_TRUE(input.read(dir, "10.0.0.2").ok) << input.name;
        for (const char* address : forbidden) {
            const InputResult r = input.read(dir, address);
            EXPECT_FALSE(r.ok) << input.name << " " << address;
            EXPECT_NE(r.error.find(address), std::string::npos) << input.name << ": " << r.error;
            if (input.fromFile) {
                EXPECT_NE(r.error.find("line 3: "), std::string::npos) << input.name << ": " << r.error;
            }
            if (!r.path.empty()) {
                EXPECT_NE(r.error.find(r.path), std::string::npos) << input.name << ": " << r.error;
            }
        }
    }
}

std::string Lines(const std::string& prefix, int from, int count, const std::string& suffix)
{
    std::string text;
    for (int i = from; i < from + count; ++i)
        text += prefix + std::to_string(i) + suffix + "\n";
    return text;
}

// Each totals row follows from the expected sums. A /20 counts 4094 addresses and a /24 counts
// 254, so network and broadcast are not counted. Two /20s give 8188, 256 /20s give 1048064, and
// sixteen /24s plus two singles give 4066. Addresses already inside a range, or repeated from the
// file, count once.
TEST(RunInputs, TypedTargetsAndTargetsFileShareOneTotal)
{
    const struct {
        std::vector<std::string> typed;
        std::string file;  // "" for none
        uint64_t total;    // distinct addresses of the run
    } cases[] = {
        {{"10.0.0.0/20", "10.1.0.0/20"}, "", 8188},
        {{"10.0.0.0/20", "10.2.0.1", "10.2.0.2"}, "", 4096},
        {{"10.0.0.0/20", "10.2.0.1", "10.2.0.2", "10.2.0.3"}, "", 4097},
        {{"10.0.0.0/20", "10.0.0.0/20", "10.0.3.0/24", "10.0.0.9"}, "", 4094},  // overlaps count once
        {{}, Lines("10.", 0, 256, ".0.0/20"), 1048064},
        {{}, Lines("10.0.", 0, 16, ".0/24") + "10.0.16.1\n10.0.16.2\n", 4066},
        {{"10.0.0.0/20"}, "10.3.0.1\n10.3.0.2\n", 4096},
        {{"10.0.0.0/20"}, "10.3.0.1\n10.3.0.2\n10.3.0.3\n", 4097},
        {{"10.0.0.0/20"}, "10.0.0.0/20\n10.0.0.7\n", 4094},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"identify"};
        args.insert(args.end(), c.typed.begin(), c.typed.end());
        if (!c.file.empty())
            args.push_back("--targets=t.txt");
        CliOptions options;
        std::string error;
        const bool typedOk = ParseCommandLine(args, options, error);
        std::vector<std::string> addresses = options.addresses;
        // The file's addresses are appended to a copy of the typed ones, so the limit applies to
        // both together.
        const bool ok = typedOk && (c.file.empty() || ParseTargetsText(c.file, addresses, error));
        const std::string what = std::to_string(c.total) + " addresses";
        // kMaxRunAddresses is 4096, as the expected error text shows; totals at or under it must
        // pass.
        if (c.total <= kMaxRunAddresses) {
            EXPECT_TRUE(ok) << what << ": " << error;
            continue;
        }
        EXPECT_FALSE(ok) << what;
        EXPECT_EQ(error, "too many addresses: " + std::to_string(c.total) + " in all, at most 4096 per run");
        // Refused before anything was expanded.
        EXPECT_EQ(addresses.size(), options.addresses.size()) << what;
        // Even when the typed list alone is over the limit, as in the 8188 case, ParseCommandLine
        // must not have expanded it.
        EXPECT_LE(options.addresses.size(), kMaxRunAddresses) << what;
    }
}

TEST(RunInputs, CredentialsListAndRetryReportCountAgainstTheTotal)
{
    vx::test::TempDir dir;
    // 4096 rows sit exactly at the limit and 4097 are one over.
    for (const int rows : {4096, 4097}) {
        const bool over = rows > static_cast<int>(kMaxRunAddresses);
        const std::string expected = "too many addresses: " + std::to_string(rows) + " in all";

        std::string text = kCredentialsHeader;
        for (int i = 0; i < rows; ++i)
            text += "10.9." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ",a,1,\n";
        const std::string creds = WriteFile(dir, "creds.csv", text);
        CredentialsFile file;
        std::string error;
        // Loading succeeds even over the limit. The count is enforced only when BuildTargetList
        // takes the file as the list of targets, with no typed addresses.
        ASSERT_TRUE(LoadCredentialsFile(creds, file, error)) << error;
        std::vector<TargetDevice> targets;
        EXPECT_EQ(BuildTargetList({}, &file, CredentialTexts(), targets, error), !over) << rows;
        if (over) {
            // The error is prefixed with the file's path.
            EXPECT_NE(error.find(creds + ": " + expected), std::string::npos) << error;
        }
        // As a lookup table for typed addresses the file does not add to the run.
        EXPECT_TRUE(BuildTargetList({"10.9.0.1"}, &file, CredentialTexts(), targets, error)) << error;

        std::string report = kReportHeader;
        for (int i = 0; i < rows; ++i)
            report += "10.8." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ",,4,x,\n";
        report += "10.7.0.1,,2,STATUS_SUCCEEDED,\n";  // succeeded rows are not retried, nor counted
        const std::string reportPath = WriteFile(dir, "report.csv", report);
        std::vector<std::string> retry;
        // The retried rows alone decide the result: 4097 status-4 rows are refused even though the
        // succeeded row would make the file longer.
        EXPECT_EQ(LoadRetryAddresses(reportPath, retry, error), !over) << rows;
        if (over) {
            EXPECT_NE(error.find(reportPath + ": " + expected), std::string::npos) << error;
        }
    }
}

}  // namespace
