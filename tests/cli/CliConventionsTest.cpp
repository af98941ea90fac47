// vxinstall-cli's conventions against simulated devices on 127.31.x.y: live
// result lines, escaped names, reasons, --check, --max-failures, targets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "CliRunner.h"
#include "support/DevSimProcess.h"

namespace vx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Counts the "install" commands the simulator saw at one address; zero means no installation was
// sent there.
std::size_t Installs(const DevSimProcess& sim, const std::string& address)
{
    const auto names = sim.CommandNames(address);
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), "install"));
}

// The log-in credentials passed as environment variables; tests that leave them out cover runs
// without credentials.
const std::map<std::string, std::string> kCreds = {{"VX_ADMIN_ID", "admin"}, {"VX_ADMIN_PIN", "1234"}};

class CliConventions : public ::testing::Test {
protected:
    CliSandbox sandbox;
    // Each call writes 40000 'x' bytes to app.bin; that size is checked later in the JSON package
    // member.
    std::string Package() const { return sandbox.Dir().Write("app.bin", std::string(40000, 'x')); }
};

TEST_F(CliConventions, ResultLinesComeAsDevicesFinish)
{
    // .1 is slow, .2 fast: .2's line comes first, the summary after both.
    DevSimProfile slow;
    slow.delayMs = 400;
    // With --threads 2 both devices run at once, so the 400 ms delay makes .1 finish last.
    DevSimProcess sim({{"127.31.1.1", slow}, {"127.31.1.2", DevSimProfile()}});
    const CliResult r =
        sandbox.Run({"install", "--threads", "2", "--package", Package(), "127.31.1.1", "127.31.1.2"}, kCreds);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto fast = r.out.find("127.31.1.2");
    const auto late = r.out.find("127.31.1.1");
    ASSERT_NE(fast, std::string::npos) << r.out;
    ASSERT_NE(late, std::string::npos) << r.out;
    EXPECT_LT(fast, late) << r.out;
    EXPECT_LT(late, r.out.find("Setup succeed.")) << r.out;
    // Off a terminal: no cursor control anywhere.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

TEST_F(CliConventions, NamesFromTheNetworkAreEscapedAndReasonsGiven)
{
    DevSimProfile evil;
    // Escape, an OSC title, BEL, CR LF and a fake result line: printed raw, this name would forge
    // a second line.
    evil.deviceName = "Lobby\x1b]0;owned\x07\r\n127.31.2.9  STATUS_SUCCEEDED";
    DevSimProfile model;
    model.productName = "Other Printer 100";
    DevSimProfile old;
    old.tandrilVersion = "3.0";
    DevSimProcess sim({{"127.31.2.1", evil}, {"127.31.2.2", model}, {"127.31.2.10", old}});
    // The addresses are given out of numeric order so that the sorting can be seen in the output.
    const CliResult r = sandbox.Run({"identify", "127.31.2.10", "127.31.2.2", "127.31.2.1"});
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Lobby\\x1b]0;owned\\x07\\x0d\\x0a127.31.2.9"));
    EXPECT_THAT(r.out, HasSubstr("the model \"Other Printer 100\" is not one this package supports"));
    EXPECT_THAT(r.out, HasSubstr("too old: platform version 3.0 (needs 3.3 or later)"));
    // Numeric order: .1, .2, .10.
    EXPECT_LT(r.out.find("127.31.2.1 "), r.out.find("127.31.2.2 ")) << r.out;
    EXPECT_LT(r.out.find("127.31.2.2 "), r.out.find("127.31.2.10 ")) << r.out;

    const Json::Value doc = ParseJson(sandbox.Run({"identify", "--json", "127.31.2.10"}).out);
    EXPECT_EQ(doc["devices"][0]["verdict"].asString(), "unsupported-versions");
    EXPECT_DOUBLE_EQ(doc["devices"][0]["tandrilVersion"].asDouble(), 3.0);
}

TEST_F(CliConventions, LogInWithoutCredentialsSaysNoneWereGiven)
{
    // An empty VX_ADMIN_ID is credentials given, all of them empty; with
    // none given at all, install would not start.
    DevSimProcess sim({{"127.31.3.1", DevSimProfile()}});
    // Only VX_ADMIN_ID is set, and it is empty; the expected outcome is an auth failure with a
    // message, not a refusal to start.
    const CliResult r =
        sandbox.Run({"install", "--json", "--package", Package(), "127.31.3.1"}, {{"VX_ADMIN_ID", ""}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value doc = ParseJson(r.out);
    EXPECT_EQ(doc["outcomes"][0]["statusName"].asString(), "STATUS_AUTH_FAILED");
    EXPECT_THAT(doc["outcomes"][0]["message"].asString(), HasSubstr("no credentials were given"));
}

TEST_F(CliConventions, CheckUploadsNothingAndLeavesReadyDevicesPending)
{
    DevSimProfile wrongPin;
    // The device expects 9999, but kCreds sends 1234, so its log-in is refused.
    wrongPin.adminPin = "9999";
    DevSimProcess sim({{"127.31.4.1", DevSimProfile()}, {"127.31.4.2", wrongPin}});
    const std::string package = Package();
    const CliResult r =
        sandbox.Run({"install", "--check", "--json", "--package", package, "127.31.4.2", "127.31.4.1"}, kCreds);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["outcomes"].size(), 2u) << r.out;
    EXPECT_EQ(doc["outcomes"][0]["status"].asInt(), 1);  // STATUS_PENDING, never 2
    EXPECT_EQ(doc["outcomes"][0]["message"].asString(), "ready");
    EXPECT_EQ(doc["outcomes"][1]["statusName"].asString(), "STATUS_AUTH_FAILED");
    // --check must not send the install command to either device.
    EXPECT_EQ(Installs(sim, "127.31.4.1") + Installs(sim, "127.31.4.2"), 0u);
    // The new members beside the old ones.
    EXPECT_EQ(doc["failed"].asInt(), 1);
    EXPECT_EQ(doc["succeeded"].asInt(), 0);
    EXPECT_FALSE(doc["cancelled"].asBool());
    EXPECT_EQ(doc["package"]["size"].asUInt64(), 40000u);
    // 64 characters, the length of a hex SHA-256 digest.
    EXPECT_EQ(doc["package"]["sha256"].asString().size(), 64u);
    EXPECT_TRUE(doc["outcomes"][0]["seconds"].isDouble());
}

TEST_F(CliConventions, MaxFailuresStopsStartingInstallations)
{
    DevSimProfile wrongPin;
    wrongPin.adminPin = "9999";
    DevSimProcess sim({{"127.31.5.1", wrongPin}, {"127.31.5.2", DevSimProfile()}, {"127.31.5.3", DevSimProfile()}});
    // With one thread the devices run in turn; after .1 fails, the limit of one failure keeps .2
    // and .3 from starting.
    const CliResult r = sandbox.Run({"install", "--json", "--threads", "1", "--max-failures", "1", "--package",
                                     Package(), "127.31.5.1", "127.31.5.2", "127.31.5.3"},
                                    kCreds);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value doc = ParseJson(r.out);
    EXPECT_EQ(doc["failed"].asInt(), 1) << r.out;
    EXPECT_EQ(doc["notRun"].asInt(), 2) << r.out;
    EXPECT_TRUE(doc["stoppedAfterFailures"].asBool());
    EXPECT_EQ(Installs(sim, "127.31.5.2") + Installs(sim, "127.31.5.3"), 0u);
}

TEST_F(CliConventions, TargetsFileAndStatusInNumericOrder)
{
    DevSimProcess sim({{"127.31.6.9", DevSimProfile()}, {"127.31.6.10", DevSimProfile()}});
    // The file mixes a comment line, one address and a /30 range with a trailing comment; .10
    // comes from both, yet the test expects two entries in numeric order.
    const std::string targets = sandbox.Dir().Write("targets.txt", "# lab\n127.31.6.10\n127.31.6.8/30  # .9 and .10\n");
    const CliResult r = sandbox.Run({"status", "--json", "--targets", targets});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["devices"].size(), 2u) << r.out;
    EXPECT_EQ(doc["devices"][0]["address"].asString(), "127.31.6.9");
    EXPECT_EQ(doc["devices"][1]["address"].asString(), "127.31.6.10");
}

TEST_F(CliConventions, StatusQueriesSilentAddressesAtOnce)
{
    // Nothing answers at these five; one wait for all, not five in a row.
    const auto start = std::chrono::steady_clock::now();
    // None of these addresses has a simulator, so every query waits for its timeout.
    const CliResult r = sandbox.Run({"identify", "127.31.7.1", "127.31.7.2", "127.31.7.3", "127.31.7.4", "127.31.7.5"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out, HasSubstr("0 of 5 devices identified"));
    std::size_t single = 0;
    {
        const auto s1 = std::chrono::steady_clock::now();
        sandbox.Run({"identify", "127.31.7.6"});
        // The time for one silent address, measured on the same machine, is the yardstick.
        single = static_cast<std::size_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s1).count());
    }
    // Five waits in a row would take about five times one wait; under three times shows they
    // overlap.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), static_cast<long>(single * 3))
        << "five silent addresses took as long as " << single << " ms each";
}

TEST_F(CliConventions, VersionQuietAndVerbose)
{
    const CliResult v = sandbox.Run({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_THAT(v.out, HasSubstr("vxinstall-cli 1.0.0.0"));

    DevSimProcess sim({{"127.31.8.1", DevSimProfile()}});
    const CliResult verbose = sandbox.Run({"status", "-v", "127.31.8.1"});
    EXPECT_THAT(verbose.err, HasSubstr("OVDevice"));  // diagnostic log lines on stderr
    // A misspelt command exits with 2 and suggests the nearest command.
    const CliResult typo = sandbox.Run({"statsu"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_THAT(typo.err, HasSubstr("did you mean 'status'"));
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

TEST_F(CliConventions, ReportNeutralisesFormulaCells)
{
    // Each leading character that a spreadsheet reads as a formula; the first name also has
    // quotes, so its cell must be quoted for CSV.
    for (const char* name : {"=HYPERLINK(\"http://x\")", "+1", "-2", "@SUM(A1)"}) {
        DevSimProfile p;
        p.deviceName = name;
        DevSimProcess sim({{"127.31.9.1", p}});
        const std::string report = sandbox.Dir().File("formula.csv");
        // The old report is deleted so that each pass reads only the report from its own run.
        std::remove(report.c_str());
        sandbox.Run({"install", "--package", Package(), "--report", report, "127.31.9.1"}, kCreds);
        // Quoted only when the cell needs it for CSV (the first name has quotes).
        const std::string text = ReadWholeFile(report);
        // The cell after the address must start with an apostrophe before the name's first
        // character, with or without a CSV quote in front.
        EXPECT_TRUE(text.find("127.31.9.1,'" + std::string(name).substr(0, 1)) != std::string::npos ||
                    text.find("127.31.9.1,\"'" + std::string(name).substr(0, 1)) != std::string::npos)
            << text;
    }
}

TEST_F(CliConventions, NoRawDeviceTextReachesATerminal)
{
    // ESC (a colour), an OSC title, C1 CSI, DEL and a right-to-left
    // override in a device name that the summary lists (a refused PIN).
    DevSimProfile p;
    // The literal is split because C++ hex escapes take every hex digit that follows: written in
    // one piece, "\x9b2" would be read as one out-of-range escape.
    p.deviceName = "Evil\x1b[31mRED\x1b]0;pwned\x07\xc2\x9b"
                   "2J\x7f\xe2\x80\xae"
                   "cba";
    p.adminPin = "9999";
    DevSimProcess sim({{"127.31.10.1", p}});
    const std::string report = sandbox.Dir().File("evil.csv");
    // Fails on any C0 control other than newline and carriage return, on DEL, on a C1 control
    // encoded in UTF-8, and on the right-to-left override.
    const auto noRawControls = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F)
                return false;
            // In UTF-8, 0xC2 followed by a byte below 0xA0 encodes a C1 control.
            if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                return false;
            if (text.compare(i, 3, "\xe2\x80\xae") == 0)
                return false;
        }
        return true;
    };
    const CliResult text =
        sandbox.Run({"install", "-v", "--package", Package(), "--report", report, "127.31.10.1"}, kCreds);
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Evil\\x1b[31mRED"));
    EXPECT_THAT(text.out, HasSubstr("\\u202ecba"));
    EXPECT_TRUE(noRawControls(text.out)) << text.out;
    EXPECT_THAT(text.err, HasSubstr("OVDevice"));  // the log mirror ran
    EXPECT_TRUE(noRawControls(text.err)) << text.err;
    EXPECT_TRUE(noRawControls(ReadWholeFile(report))) << ReadWholeFile(report);

    const CliResult json = sandbox.Run({"install", "--json", "--package", Package(), "127.31.10.1"}, kCreds);
    EXPECT_THAT(json.out, HasSubstr("\\u009b2J\\u007f"));
    EXPECT_TRUE(noRawControls(json.out)) << json.out;
    // Still the device's name, once the JSON is read.
    EXPECT_EQ(ParseJson(json.out)["outcomes"][0]["deviceName"].asString(), p.deviceName);
}

TEST_F(CliConventions, CredentialsComeThroughAFifo)
{
    // Process substitution hands the program a pipe, not a file: it must be
    // read once, to its end, like a file.
    DevSimProcess sim({{"127.31.9.2", DevSimProfile()}});
    const std::string fifo = sandbox.Dir().File("creds.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        // Without a reader the open fails (ENXIO) instead of blocking; give
        // the program 20 s to open its end, so the test never hangs.
        int fd = -1;
        // At most 400 tries, 50 ms apart: 20 seconds for the program to open its read end.
        for (int i = 0; i < 400 && fd < 0; ++i) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        // A CSV header row and one row whose remote_pin is empty.
        const std::string text = "# from a pipe\naddress,admin_id,admin_pin,remote_pin\n127.31.9.2,admin,1234,\n";
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    });
    const CliResult r = sandbox.Run({"status", "--json", "--credentials", fifo, "127.31.9.2"});
    // Joined only after the run, because the writer waits for the program to open the FIFO.
    writer.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value doc = ParseJson(r.out);
    ASSERT_EQ(doc["devices"].size(), 1u) << r.out;
    EXPECT_EQ(doc["devices"][0]["result"].asInt(), 0) << r.out;
}

}  // namespace
}  // namespace vx::test
