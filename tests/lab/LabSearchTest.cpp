// Broadcast searches and identification on a segment of network namespaces
// (scripts/lab): simulated devices, net-snmp's own agent, and tshark reading
// the request off the wire. Nothing here leaves the lab's namespaces.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "lab/LabRunner.h"
#include "support/DevSimProcess.h"

namespace {

using vx::lab::LabOptions;
using vx::lab::LabResult;
using vx::lab::RunLab;
using vx::test::DevSimProfile;
using vx::test::TempDir;

// Short waits for the tests that are not about the product's timing.
const std::vector<std::string> kQuickSearch = {
    VX_PROBE_PATH, "--recv-timeout-ms", "200", "--max-failures",  "5", "--passes", "3", "--ostra-ms",
    "300",         "--snmp-attempt-ms", "200", "--snmp-attempts", "2"};

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors))
        return Json::Value();
    return value;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Words for "sh -c", each in single quotes (the paths hold no quote).
std::string ShellWords(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words)
        out += "'" + w + "' ";
    return out;
}

std::string Describe(const LabResult& r)
{
    return "exit " + std::to_string(r.exitCode) + (r.timedOut ? " (timed out)" : "") + "\nstdout:\n" + r.out +
        "\nstderr:\n" + r.err;
}

class LabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = vx::lab::LabUnavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        // The tool's settings (diagnostic log on) and its log live in the
        // test's own directory.
        const std::string settingsDir = m_dir.Path() + "/config/Tessivar/Orvanta/Install Tool";
        ASSERT_EQ(0, std::system(("mkdir -p '" + settingsDir + "' '" + ToolTmp() + "'").c_str()));
        std::ofstream(settingsDir + "/1.0.0.0.conf") << "DebugMode=2\n";
    }

    std::string ToolTmp() const { return m_dir.Path() + "/tmp"; }

    std::string Profile(const std::string& name, const DevSimProfile& profile)
    {
        return vx::test::WriteProfile(m_dir, profile, name + ".json");
    }

    LabOptions Options(std::vector<std::string> labArgs, std::vector<std::string> command)
    {
        LabOptions options;
        options.labArgs = {"--vxdevsim", VX_DEVSIM_PATH};
        options.labArgs.insert(options.labArgs.end(), labArgs.begin(), labArgs.end());
        options.command = std::move(command);
        options.env = {{"XDG_CONFIG_HOME", m_dir.Path() + "/config"}, {"TMPDIR", ToolTmp()}};
        return options;
    }

    TempDir m_dir;
};

DevSimProfile Device(const std::string& product, const std::string& name, const std::string& tandril = "3.5",
                     const std::string& nerid = "3.6")
{
    DevSimProfile p;
    p.productName = product;
    p.deviceName = name;
    p.tandrilVersion = tandril;
    p.neridVersion = nerid;
    return p;
}

// The addresses of a search's device list, in order.
std::vector<std::string> Addresses(const Json::Value& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices)
        out.push_back(d["address"].asString());
    return out;
}

// A shell command that starts the CLI with `arguments`, sends it `signal`
// two seconds later and exits with its status, writing on standard error
// how many milliseconds it took to end after the signal ("cancelMs=N").
std::string InterruptedAfterTwoSeconds(const std::string& arguments, const char* signal)
{
    return std::string("'") + VX_CLI_PATH + "' " + arguments + " & cli=$!; sleep 2; t0=$(date +%s%N); kill -" + signal +
        " $cli; wait $cli; rc=$?; echo \"cancelMs=$((($(date +%s%N) - t0) / 1000000))\" >&2; exit $rc";
}

// The milliseconds InterruptedAfterTwoSeconds wrote, or -1 when it wrote none.
long CancelMilliseconds(const LabResult& r)
{
    const std::size_t at = r.err.find("cancelMs=");
    return at == std::string::npos ? -1 : std::stol(r.err.substr(at + 9));
}

// The lab's namespaces whose names start with "vxlab-<runId>-".
std::vector<std::string> LabNamespaces(const std::string& runId)
{
    std::vector<std::string> found;
    FILE* list = ::popen("ip netns list 2>/dev/null", "r");
    if (list == nullptr)
        return found;
    char line[512];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        const std::string name = std::string(line).substr(0, std::string(line).find_first_of(" \n"));
        if (name.rfind("vxlab-" + runId + "-", 0) == 0)
            found.push_back(name);
    }
    ::pclose(list);
    return found;
}

// The lab hands back the command's exit status and leaves no namespace
// behind, whether the command fails or the lab is interrupted midway.
TEST_F(LabTest, LabTearsDownAfterFailureAndInterrupt)
{
    const std::vector<std::string> labArgs = {"--devices", "2", "--profile",
                                              Profile("plain", Device("Vx C3500", "Plain"))};
    struct Case {
        const char* command;
        int exitCode;
    };
    const Case cases[] = {
        {"echo $LAB_RUN_ID; exit 7", 7},
        {"echo $LAB_RUN_ID; kill -INT $LAB_PID; exec sleep 60", 130},
        {"echo $LAB_RUN_ID; kill -TERM $LAB_PID; exec sleep 60", 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const LabResult r = RunLab(Options(labArgs, {"sh", "-c", c.command}));
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(c.exitCode, r.exitCode) << Describe(r);
        const std::string runId = r.out.substr(0, r.out.find('\n'));
        ASSERT_FALSE(runId.empty()) << Describe(r);
        EXPECT_TRUE(LabNamespaces(runId).empty());
    }
}

// The product's own timing (1 s receive time-out, five failures, three
// passes; 2 s OSTRA and 4 x 1 s SNMP waits) through the command line: the
// supported devices are listed, the others dropped.
TEST_F(LabTest, SearchListsSupportedDevicesAndDropsOthers)
{
    DevSimProfile bySnmp = Device("VX 5000", "Named by SNMP");
    bySnmp.extra["ostra"]["enabled"] = false;
    DevSimProfile pro = Device("Vx-PRO C5000", "Pro");
    const std::vector<std::string> labArgs = {
        "--profile", Profile("good", Device("Vx-4400 Series", "Front desk")),                    // 10.77.1.1
        "--profile", Profile("threshold", Device("vx-1234 series", "Threshold", "3.3", "3.4")),  // 10.77.1.2
        "--profile", Profile("pro", pro),                                                        // 10.77.1.3
        "--profile", Profile("oldPlatform", Device("Vx C3500", "Old platform", "3.29", "3.6")),  // 10.77.1.4
        "--profile", Profile("oldService", Device("Vx C3500", "Old service", "3.5", "3.39")),    // 10.77.1.5
        "--profile", Profile("snmp", bySnmp),                                                    // 10.77.1.6
        "--profile", Profile("printer", Device("Printer", "Other make")),                        // 10.77.1.7
    };
    const LabResult r = RunLab(Options(labArgs, {VX_CLI_PATH, "search", "--json", "--all"}));
    ASSERT_EQ(0, r.exitCode) << Describe(r);
    const Json::Value doc = ParseJson(r.out);
    ASSERT_TRUE(doc.isObject()) << Describe(r);
    EXPECT_EQ(0, doc["result"].asInt());

    struct Expected {
        const char* address;
        const char* product;
        const char* name;
        double tandril;
        double nerid;
    };
    const Expected expected[] = {
        {"10.77.1.1", "Vx-4400 Series", "Front desk", 3.5, 3.6},
        {"10.77.1.2", "vx-1234 series", "Threshold", 3.3, 3.4},
        {"10.77.1.6", "VX 5000", "Named by SNMP", 3.5, 3.6},
    };
    const Json::Value& devices = doc["devices"];
    ASSERT_EQ(std::size(expected), devices.size()) << Describe(r);
    for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(expected[i].address);
        EXPECT_EQ(expected[i].address, devices[i]["address"].asString());
        EXPECT_EQ(expected[i].product, devices[i]["productName"].asString());
        EXPECT_EQ(expected[i].name, devices[i]["deviceName"].asString());
        EXPECT_TRUE(devices[i]["supported"].asBool());
        EXPECT_DOUBLE_EQ(expected[i].tandril, devices[i]["tandrilVersion"].asDouble());
        EXPECT_DOUBLE_EQ(expected[i].nerid, devices[i]["neridVersion"].asDouble());
    }

    // The others, each with the reason that ruled it out.
    const std::pair<const char*, const char*> leftOut[] = {
        {"10.77.1.3", "unsupported-model"},
        {"10.77.1.4", "unsupported-versions"},
        {"10.77.1.5", "unsupported-versions"},
        {"10.77.1.7", "unsupported-model"},
    };
    ASSERT_EQ(std::size(leftOut), doc["leftOut"].size()) << Describe(r);
    EXPECT_EQ(std::size(leftOut), doc["leftOutCount"].asUInt());
    for (Json::ArrayIndex i = 0; i < doc["leftOut"].size(); ++i) {
        EXPECT_EQ(leftOut[i].first, doc["leftOut"][i]["address"].asString());
        EXPECT_EQ(leftOut[i].second, doc["leftOut"][i]["verdict"].asString());
    }

    // One pass: answers were identified, so the broadcast went out once,
    // and the pass ended after five one-second receive time-outs (more
    // failed receives only if an answer came late and reset the count).
    const std::string log = vx::lab::ReadToolLog(ToolTmp());
    EXPECT_EQ(1, vx::lab::CountOccurrences(log, "DeviceSearchOperation::DoSearch(): Thread created:")) << log;
    EXPECT_GE(vx::lab::CountOccurrences(log, "DoSearchReceive: recvfrom failed, last error:"), 5) << log;
    EXPECT_GE(r.elapsed, std::chrono::seconds(5));
    // The SNMP-only device was named by SNMP after OSTRA stayed silent.
    EXPECT_NE(std::string::npos, log.find("Failed to get product name by OSTRA")) << log;
}

// Ctrl-C (here SIGTERM, which a shell's background job does not ignore)
// while the search waits for the network to fall silent: the search ends as
// cancelled within about one receive time-out and lists what it had found.
// Ctrl-C (or SIGTERM) stops a search: the devices found so far are
// listed, the result says cancelled, and the exit status says that a
// signal stopped the run.
TEST_F(LabTest, InterruptedSearchEndsAsCancelled)
{
    const std::vector<std::string> labArgs = {"--profile", Profile("plain", Device("Vx C3500", "Plain"))};
    for (const char* signalName : {"INT", "TERM"}) {
        SCOPED_TRACE(signalName);
        const std::string command = InterruptedAfterTwoSeconds("search --json", signalName);
        const LabResult r = RunLab(Options(labArgs, {"sh", "-c", command}));
        ASSERT_EQ(130, r.exitCode) << Describe(r);
        const Json::Value doc = ParseJson(r.out);
        ASSERT_TRUE(doc.isObject()) << Describe(r);
        EXPECT_EQ(2, doc["result"].asInt());
        ASSERT_EQ(1u, doc["devices"].size()) << Describe(r);
        EXPECT_EQ("10.77.1.1", doc["devices"][0]["address"].asString());
        // Without the interrupt the pass would last five seconds past the
        // answer; with it, about one receive time-out.
        const long cancelMs = CancelMilliseconds(r);
        ASSERT_NE(-1, cancelMs) << Describe(r);
        EXPECT_LT(cancelMs, 2500) << Describe(r);
    }
}

// install --found interrupted while it searches installs on nothing and
// says that the search was cancelled, not how many devices it had found.
TEST_F(LabTest, FoundInstallInterruptedInItsSearchInstallsNothing)
{
    const std::vector<std::string> labArgs = {"--profile", Profile("plain", Device("Vx C3500", "Plain"))};
    const std::string package = m_dir.Write("found.bin", std::string(4096, 'p'));
    const std::string command = std::string("VX_ADMIN_ID=admin VX_ADMIN_PIN=1234 '") + VX_CLI_PATH +
        "' install --found --package '" + package + "' & cli=$!; sleep 2; kill -INT $cli; wait $cli";
    const LabResult r = RunLab(Options(labArgs, {"sh", "-c", command}));
    EXPECT_EQ(130, r.exitCode) << Describe(r);
    EXPECT_NE(std::string::npos, r.err.find("Search cancelled; nothing installed.")) << Describe(r);
    EXPECT_EQ(std::string::npos, r.err.find("supported device")) << Describe(r);
    EXPECT_EQ(std::string::npos, r.out.find("10.77.1.1")) << Describe(r);
}

// A sweep lists the devices of its targets and no others: typed ranges and
// a targets file on standard input, with the same verdicts as a broadcast,
// less what is excluded.
TEST_F(LabTest, SweepFindsExactlyTheDevicesOfItsTargets)
{
    const std::vector<std::string> labArgs = {
        "--profile", Profile("good", Device("Vx C3500", "Inside")),      // 10.77.1.1
        "--profile", Profile("printer", Device("Printer", "Other")),     // 10.77.1.2
        "--profile", Profile("outside", Device("Vx C3500", "Outside")),  // 10.77.1.3
    };
    const std::string narrow = m_dir.File("narrow.json");
    const std::string wide = m_dir.File("wide.json");
    const std::string cut = m_dir.File("cut.json");
    const std::string exclusions = m_dir.Write("exclusions.txt", "10.77.1.128/25  # the upper half\n");
    const std::string script = ShellWords({VX_CLI_PATH, "search", "--json", "--all", "10.77.1.0/30"}) + "> '" + narrow +
        "' && printf '# the segment\\n10.77.1.0/24 # all of it\\n' | " +
        ShellWords({VX_CLI_PATH, "search", "--json", "--targets", "-", "--retries", "0"}) + "> '" + wide +
        "' && VX_SWEEP_SEED=42 " +
        ShellWords({VX_CLI_PATH, "search", "-v", "--json", "--retries", "0", "10.77.1.0/24", "--exclude", "10.77.1.3",
                    "--exclude-file", exclusions}) +
        "> '" + cut + "'";
    const LabResult r = RunLab(Options(labArgs, {"sh", "-c", script}));
    ASSERT_EQ(0, r.exitCode) << Describe(r);
    const Json::Value a = ParseJson(ReadFile(narrow));
    EXPECT_EQ(0, a["result"].asInt());
    EXPECT_EQ(std::vector<std::string> {"10.77.1.1"}, Addresses(a["devices"])) << Describe(r);
    EXPECT_EQ(std::vector<std::string> {"10.77.1.2"}, Addresses(a["leftOut"])) << Describe(r);
    const Json::Value b = ParseJson(ReadFile(wide));
    EXPECT_EQ((std::vector<std::string> {"10.77.1.1", "10.77.1.3"}), Addresses(b["devices"])) << Describe(r);
    EXPECT_EQ(1u, b["leftOutCount"].asUInt());
    EXPECT_TRUE(b["excluded"].isNull());
    const Json::Value c = ParseJson(ReadFile(cut));
    EXPECT_EQ(std::vector<std::string> {"10.77.1.1"}, Addresses(c["devices"])) << Describe(r);
    EXPECT_EQ(1u + 127u, c["excluded"].asUInt()) << Describe(r);
    EXPECT_NE(std::string::npos, r.err.find("Searching 126 addresses (128 excluded)...")) << Describe(r);
    EXPECT_NE(std::string::npos, r.err.find("probe order seed 42\n")) << Describe(r);
}

// One search, two sources: the broadcast and a sweep of the range that
// holds the same devices list the same devices and leave out the same
// ones, for the same reasons.
TEST_F(LabTest, BroadcastAndRangeFindTheSameDevices)
{
    const std::vector<std::string> labArgs = {
        "--profile", Profile("good", Device("Vx C3500", "Kept")),                                // 10.77.1.1
        "--profile", Profile("printer", Device("Printer", "Other make")),                        // 10.77.1.2
        "--profile", Profile("oldPlatform", Device("Vx C3500", "Old platform", "3.29", "3.6")),  // 10.77.1.3
        "--profile", Profile("second", Device("Vx-4400 Series", "Also kept")),                   // 10.77.1.4
    };
    const std::string broadcast = m_dir.File("broadcast.json");
    const std::string range = m_dir.File("range.json");
    const std::string script = ShellWords({VX_CLI_PATH, "search", "--json", "--all"}) + "> '" + broadcast +
        "' && " + ShellWords({VX_CLI_PATH, "search", "--json", "--all", "10.77.1.0/24"}) + "> '" + range + "'";
    const LabResult r = RunLab(Options(labArgs, {"sh", "-c", script}));
    ASSERT_EQ(0, r.exitCode) << Describe(r);
    const Json::Value a = ParseJson(ReadFile(broadcast));
    const Json::Value b = ParseJson(ReadFile(range));
    ASSERT_TRUE(a.isObject() && b.isObject()) << Describe(r);
    EXPECT_EQ((std::vector<std::string> {"10.77.1.1", "10.77.1.4"}), Addresses(a["devices"])) << Describe(r);
    EXPECT_EQ((std::vector<std::string> {"10.77.1.2", "10.77.1.3"}), Addresses(a["leftOut"])) << Describe(r);
    // Field for field: result, devices, left-out devices and their reasons.
    EXPECT_EQ(a, b) << Describe(r);
}

// Cancelling a slow sweep stops it at once and lists what it found so far.
TEST_F(LabTest, InterruptedSweepExits130WithTheDevicesFound)
{
    const std::vector<std::string> labArgs = {"--profile", Profile("plain", Device("Vx C3500", "Plain"))};
    // 508 addresses at 50 a second would take 20 s; the device is the first
    // the order of seed 310 probes.
    const std::string command =
        "VX_SWEEP_SEED=310 " + InterruptedAfterTwoSeconds("search --json --rate 50 10.77.1.0/24 10.77.2.0/24", "TERM");
    const LabResult r = RunLab(Options(labArgs, {"sh", "-c", command}));
    ASSERT_EQ(130, r.exitCode) << Describe(r);
    const Json::Value doc = ParseJson(r.out);
    ASSERT_TRUE(doc.isObject()) << Describe(r);
    EXPECT_EQ(2, doc["result"].asInt());
    EXPECT_EQ(std::vector<std::string> {"10.77.1.1"}, Addresses(doc["devices"])) << Describe(r);
    const long cancelMs = CancelMilliseconds(r);
    ASSERT_NE(-1, cancelMs) << Describe(r);
    EXPECT_LT(cancelMs, 1500) << Describe(r);
}

// Passes in which nothing is identified: the broadcast goes out three times,
// each pass lasting five receive time-outs, and the search still ends as
// "finished" with no device.
struct SilentCase {
    const char* name;
    Json::Value extra;           // profile members of the one device
    int identificationFailures;  // "...Failed to get product name by MIB" lines
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.name;
}

class LabSilentSearchTest : public LabTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(LabSilentSearchTest, ThreePassesThenFinishedWithoutDevices)
{
    DevSimProfile device = Device("Vx C3500", "Silent");
    device.extra = GetParam().extra;
    const LabResult r = RunLab(Options({"--profile", Profile("silent", device)}, kQuickSearch));
    ASSERT_EQ(0, r.exitCode) << Describe(r);
    const Json::Value doc = ParseJson(r.out);
    ASSERT_TRUE(doc.isObject()) << Describe(r);
    EXPECT_EQ(0, doc["result"].asInt());
    EXPECT_EQ(3, doc["passes"].asInt());
    EXPECT_EQ(0u, doc["devices"].size());
    // Three passes of five 200-ms time-outs each, plus whatever the failed
    // identifications cost; loosely bounded.
    const auto ms = doc["elapsedMs"].asInt64();
    EXPECT_GE(ms, 3 * 5 * 200 - 100);
    EXPECT_LT(ms, 20000);

    const std::string log = vx::lab::ReadToolLog(ToolTmp());
    EXPECT_EQ(15, vx::lab::CountOccurrences(log, "DoSearchReceive: recvfrom failed, last error:")) << log;
    EXPECT_EQ(1, vx::lab::CountOccurrences(log, "DoSearch: no device found")) << log;
    EXPECT_EQ(GetParam().identificationFailures,
              vx::lab::CountOccurrences(log, "GetDeviceInfo():Failed to get product name by MIB"))
        << log;
}

Json::Value SilentExtra(const char* json)
{
    return ParseJson(json);
}

INSTANTIATE_TEST_SUITE_P(
    Lab, LabSilentSearchTest,
    ::testing::Values(
        // Nobody answers the broadcast.
        SilentCase {"NoAnswer", SilentExtra(R"({"snmp":{"enabled":false}})"), 0},
        // The device answers the broadcast, but neither OSTRA nor SNMP gives
        // its product name.
        SilentCase {"Unidentifiable", SilentExtra(R"({"ostra":{"enabled":false},"snmp":{"fault":"errorStatus"}})"), 3}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return info.param.name; });

// A broadcast that cannot be sent says why, with the address, in words on
// standard error and as "searchError" in the JSON of search and install
// --found; the log keeps its line. Each run has a network namespace of its
// own (unshare) that has no route at all, so the limited broadcast is
// refused there with ENETUNREACH.
TEST_F(LabTest, UnsendableBroadcastSaysWhy)
{
    const std::string kWords = "cannot send to 255.255.255.255: network is unreachable";
    struct Run {
        std::string args;
        std::string out = {}, err = {};
        int exitCode = -1;
    };
    Run runs[] = {{"search --json"}, {"install --found --check --json"}, {"install --found --check"}};
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        Run& run = runs[i];
        const std::string out = m_dir.Path() + "/out" + std::to_string(i), err = m_dir.Path() + "/err" + std::to_string(i);
        const std::string command = "XDG_CONFIG_HOME='" + m_dir.Path() + "/config' TMPDIR='" + ToolTmp() +
            "' VX_ADMIN_ID=admin timeout -s KILL 60 unshare --net '" + VX_CLI_PATH + "' " + run.args + " >'" + out +
            "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        SCOPED_TRACE(run.args + "\nstdout:\n" + run.out + "\nstderr:\n" + run.err);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find("vxinstall-cli: " + kWords + "\n"));
    }
    const Json::Value search = ParseJson(runs[0].out);
    EXPECT_EQ(1, search["result"].asInt()) << runs[0].out;
    EXPECT_EQ(kWords, search["searchError"].asString()) << runs[0].out;
    const Json::Value install = ParseJson(runs[1].out);
    EXPECT_EQ(1, install["searchResult"].asInt()) << runs[1].out;
    EXPECT_EQ(kWords, install["searchError"].asString()) << runs[1].out;
    // The cause follows the line that says the search failed.
    EXPECT_NE(std::string::npos,
              runs[2].err.find("Search failed: 0 supported devices found. Nothing installed.\nvxinstall-cli: " + kWords))
        << runs[2].err;

    const std::string log = vx::lab::ReadToolLog(ToolTmp());
    EXPECT_GE(vx::lab::CountOccurrences(log, "DoSearch: sendto failed, last error:101"), 3) << log;
}

// net-snmp's own agent as the device's SNMP agent: it answers the broadcast
// and the two name objects; OSTRA stays silent and vxdevsim serves only the
// installer command service for the same address.
TEST_F(LabTest, NetSnmpAgentDeviceIsFoundAndIdentifiedBySnmp)
{
    if (std::system("command -v snmpd >/dev/null 2>&1") != 0)
        FAIL() << "snmpd (package snmpd) is not installed";
    const std::string conf = m_dir.Write("snmpd.conf",
                                         "rocommunity public\n"
                                         "override .1.3.6.1.4.1.52817.1.1.1.1.0 octet_str \"Vx-7700 Series\"\n"
                                         "override .1.3.6.1.4.1.52817.1.1.1.2.0 octet_str \"Agent by net-snmp\"\n");
    DevSimProfile httpOnly = Device("Not this name", "Nor this", "3.4", "3.5");
    httpOnly.extra["ostra"]["enabled"] = false;
    httpOnly.extra["snmp"]["enabled"] = false;
    // The agent listens on every address of its namespace so that it also
    // hears the limited broadcast.
    const std::string agent =
        "mkdir -p \"$LAB_DIR/snmp\" && SNMP_PERSISTENT_DIR=\"$LAB_DIR/snmp\" MIBS= exec snmpd -f -Lo -C -c '" + conf +
        "' udp:161";
    const std::string identifyOut = m_dir.File("identify.json");
    const std::string searchOut = m_dir.File("search.json");
    const std::string script = ShellWords({VX_CLI_PATH, "identify", "--json", "10.77.1.1"}) + "> '" + identifyOut +
        "'; " + ShellWords(kQuickSearch) + "> '" + searchOut + "'";

    const LabResult r =
        RunLab(Options({"--profile", Profile("httpOnly", httpOnly), "--device-cmd", agent, "--wait-udp", "161"},
                       {"sh", "-c", script}));
    ASSERT_EQ(0, r.exitCode) << Describe(r);

    const Json::Value identify = ParseJson(ReadFile(identifyOut));
    ASSERT_EQ(1u, identify["devices"].size()) << ReadFile(identifyOut);
    const Json::Value& d = identify["devices"][0];
    EXPECT_TRUE(d["identified"].asBool());
    EXPECT_EQ("Vx-7700 Series", d["productName"].asString());
    EXPECT_EQ("Agent by net-snmp", d["deviceName"].asString());
    EXPECT_TRUE(d["supported"].asBool());
    EXPECT_DOUBLE_EQ(3.4, d["tandrilVersion"].asDouble());

    const Json::Value search = ParseJson(ReadFile(searchOut));
    EXPECT_EQ(0, search["result"].asInt());
    EXPECT_EQ(1, search["passes"].asInt());
    ASSERT_EQ(std::vector<std::string> {"10.77.1.1"}, Addresses(search["devices"])) << ReadFile(searchOut);
    EXPECT_EQ("Vx-7700 Series", search["devices"][0]["productName"].asString());
}

// tshark, in the tool's namespace, decodes the broadcast that a search sends.
TEST_F(LabTest, BroadcastRequestDecodesAsSnmpV1GetRequest)
{
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        FAIL() << "tshark (package tshark) is not installed";
    DevSimProfile quiet = Device("Vx C3500", "Quiet");
    quiet.extra["snmp"]["enabled"] = false;
    const std::string pcap = m_dir.File("broadcast.pcap");
    const std::string fields = m_dir.File("fields.txt");
    const std::string tsharkErr = m_dir.File("tshark.err");
    // Three passes: three chances for the capture to see a broadcast.
    const std::string probe = ShellWords({VX_PROBE_PATH, "--recv-timeout-ms", "100", "--passes", "3"});
    const std::string script = "tshark -i eth0 -f 'udp dst port 161' -c 1 -a duration:60 -w '" + pcap + "' 2> '" +
        tsharkErr + "' & t=$!; " + "for i in $(seq 300); do grep -q 'Capturing on' '" + tsharkErr +
        "' && break; sleep 0.1; done; " + probe + " > /dev/null; wait $t; " + "tshark -r '" + pcap +
        "' -T fields -E separator='|' -e ip.dst -e udp.dstport -e snmp.version -e snmp.community -e snmp.data "
        "-e snmp.request_id -e snmp.error_status -e snmp.error_index -e snmp.name -e snmp.value.null -e udp.payload "
        "2>/dev/null > '" +
        fields + "'";
    const LabResult r = RunLab(Options({"--profile", Profile("quiet", quiet)}, {"sh", "-c", script}));
    ASSERT_EQ(0, r.exitCode) << Describe(r) << ReadFile(tsharkErr);

    std::string line = ReadFile(fields);
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    std::vector<std::string> got;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '|');)
        got.push_back(field);
    const std::vector<std::string> expected = {
        "255.255.255.255",              // limited broadcast
        "161",                          // SNMP agent port
        "0",                            // version-1
        "public",                       // community
        "0",                            // get-request
        "2",                            // request-id
        "0",                            // noError
        "0",                            // error-index
        "1.3.6.1.4.1.52817.1.1.1.1.0",  // one binding
        "1",                            // NULL value
        "302b02010004067075626c6963a01e02010202010002010030133011060d2b06010401839c5101010101000500",
    };
    EXPECT_EQ(expected, got) << "tshark fields: " << line << "\n" << Describe(r);
}

// "install --found" installs on exactly the supported devices that the
// search finds, and says per device how it fared.
TEST_F(LabTest, InstallOnFoundDevicesSkipsUnsupportedAndReportsEach)
{
    DevSimProfile wrongPin = Device("Vx C3000", "Reception");
    wrongPin.adminPin = "9999";
    const std::vector<std::string> labArgs = {
        "--record-dir", m_dir.Path(),
        "--profile",    Profile("good", Device("Vx C3500", "Sales")),          // 10.77.1.1
        "--profile",    Profile("wrongPin", wrongPin),                         // 10.77.1.2
        "--profile",    Profile("pro", Device("Vx-PRO C5000", "Print room")),  // 10.77.1.3
    };
    std::string package(70000, '\0');
    for (std::size_t i = 0; i < package.size(); ++i)
        package[i] = static_cast<char>(i * 131 + 7);
    const std::string packagePath = m_dir.Write("orvanta.bin", package);

    LabOptions options = Options(labArgs, {VX_CLI_PATH, "install", "--found", "--package", packagePath, "--json"});
    options.env["VX_ADMIN_ID"] = "admin";
    options.env["VX_ADMIN_PIN"] = "1234";
    const LabResult r = RunLab(options);
    EXPECT_EQ(1, r.exitCode) << Describe(r);
    const Json::Value doc = ParseJson(r.out);
    ASSERT_TRUE(doc.isObject()) << Describe(r);
    EXPECT_EQ(1, doc["result"].asInt());

    const Json::Value& outcomes = doc["outcomes"];
    ASSERT_EQ(2u, outcomes.size()) << r.out;
    EXPECT_EQ("10.77.1.1", outcomes[0]["address"].asString());
    EXPECT_EQ(2, outcomes[0]["status"].asInt());
    EXPECT_EQ(0, outcomes[0]["installResult"].asInt());
    EXPECT_EQ("10.77.1.2", outcomes[1]["address"].asString());
    EXPECT_EQ(6, outcomes[1]["status"].asInt());
    EXPECT_EQ(1, outcomes[1]["installResult"].asInt());
    EXPECT_NE(std::string::npos, doc["summary"].asString().find("Reception (10.77.1.2)")) << doc["summary"];

    // The device that installed holds exactly the package's bytes.
    const Json::Value record = ParseJson(ReadFile(m_dir.Path() + "/10.77.1.1.json"));
    EXPECT_EQ(70000, record["package"]["size"].asInt()) << record;
    // The unsupported device was never sent an installation.
    const Json::Value pro = ParseJson(ReadFile(m_dir.Path() + "/10.77.1.3.json"));
    for (const auto& command : pro["commands"])
        EXPECT_NE("install", command["command"].asString());
}

// A segment of 200 devices served by one fleet simulator: every one of them
// is listed.
TEST_F(LabTest, SearchListsAllOf200Devices)
{
    const LabResult r = RunLab(
        Options({"--fleet", "--devices", "200", "--profile", Profile("fleet", Device("Vx C3500", "Fleet member"))},
                kQuickSearch));
    ASSERT_EQ(0, r.exitCode) << Describe(r);
    const Json::Value doc = ParseJson(r.out);
    ASSERT_TRUE(doc.isObject()) << Describe(r);
    EXPECT_EQ(0, doc["result"].asInt());
    std::set<std::string> want;
    for (int i = 0; i < 200; ++i)
        want.insert("10.77.1." + std::to_string(i + 1));
    const std::vector<std::string> got = Addresses(doc["devices"]);
    EXPECT_EQ(want, std::set<std::string>(got.begin(), got.end())) << r.out;
    EXPECT_EQ(200u, got.size());
}

}  // namespace
