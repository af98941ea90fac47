#include <gtest/gtest.h>

#include <algorithm>

#include "cli/CommandLine.h"
#include "jobs/TargetAddresses.h"

namespace {

TEST(TargetAddresses, RangesExpandAndLeaveOutNetworkAndBroadcast)
{
    struct Case {
        const char* text;
        std::size_t count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"10.0.0.7", 1, "10.0.0.7", "10.0.0.7"},
        {"10.0.0.0/28", 14, "10.0.0.1", "10.0.0.14"},
        {"10.0.0.0/30", 2, "10.0.0.1", "10.0.0.2"},
        {"10.0.0.4/31", 2, "10.0.0.4", "10.0.0.5"},  // point-to-point: both kept
        {"10.0.0.9/32", 1, "10.0.0.9", "10.0.0.9"},
        {"10.1.0.0/20", 4094, "10.1.0.1", "10.1.15.254"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        std::string error;
        ASSERT_TRUE(ExpandTarget(c.text, out, error)) << c.text << ": " << error;
        ASSERT_EQ(out.size(), c.count) << c.text;
        EXPECT_EQ(out.front(), c.first) << c.text;
        EXPECT_EQ(out.back(), c.last) << c.text;
    }
}

TEST(TargetAddresses, RefusesWhatCannotBeADevice)
{
    const char* cases[] = {
        "0.0.0.0",     "0.1.2.3",      "224.0.0.1",   "239.255.255.250", "255.255.255.255", "240.0.0.1",
        "10.0.0.0/19",                                                                    // 8192 addresses
        "10.0.0.1/24",                                                                    // host bits set
        "10.0.0.0/33", "10.0.0.0/",    "10.0.0.0/08", "10.0.0.0/x",      "224.0.0.0/28",  // multicast only
        "10.0.0.010",  "host.example",
    };
    for (const char* text : cases) {
        std::vector<std::string> out;
        std::string error;
        EXPECT_FALSE(ExpandTarget(text, out, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    EXPECT_EQ(UnusableAddressReason(0xE0000001u), "is a multicast address");
}

TEST(TargetAddresses, TargetsFileWithCommentsAndErrorLine)
{
    std::vector<std::string> out;
    std::string error;
    ASSERT_TRUE(ParseTargetsText("\xEF\xBB\xBF# lab\r\n10.0.0.1\n\n  10.0.0.8/30  # two\n10.0.0.20", out, error))
        << error;
    EXPECT_EQ(out, (std::vector<std::string> {"10.0.0.1", "10.0.0.9", "10.0.0.10", "10.0.0.20"}));
    out.clear();
    EXPECT_FALSE(ParseTargetsText("10.0.0.1\n224.0.0.5\n", out, error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

TEST(TargetAddresses, NumericOrder)
{
    std::vector<std::string> list = {"10.0.0.10", "10.0.0.9", "9.255.0.1", "10.0.0.2"};
    std::sort(list.begin(), list.end(), AddressLess);
    EXPECT_EQ(list, (std::vector<std::string> {"9.255.0.1", "10.0.0.2", "10.0.0.9", "10.0.0.10"}));
    EXPECT_TRUE(AddressLess16(u"10.0.0.2", u"10.0.0.10"));
}

TEST(CommandLineConventions, DidYouMeanVersionAndNewOptions)
{
    struct Case {
        std::vector<std::string> args;
        const char* hint;  // expected in the error
    };
    const Case cases[] = {
        {{"instal"}, "did you mean 'install'"},
        {{"stauts", "10.0.0.1"}, "did you mean 'status'"},
        {{"install", "--pakage", "a.bin", "10.0.0.1"}, "did you mean '--package'"},
        {{"search", "--al"}, "did you mean '--all'"},
        {{"install", "--package", "a", "--max-failure", "2", "10.0.0.1"}, "did you mean '--max-failures'"},
        {{"identify", "10.0.0.1", "-q", "-v"}, "do not go together"},
        {{"status", "--targets", "-", "--credentials", "-"}, "standard input"},
        {{"install", "--package", "a", "--max-failures", "0", "10.0.0.1"}, "--max-failures"},
        {{"install", "--package", "a", "--max-failures", "99999999", "10.0.0.1"}, "from 1 to 1000000"},
        {{"help", "instal"}, "did you mean 'install'"},
        {{"help", "bogus"}, "unknown subcommand"},
        {{"identify", "0.0.0.0"}, "this host"},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.hint), std::string::npos) << error;
    }
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--version"}, o, error));
    EXPECT_TRUE(o.version);
    EXPECT_EQ(VersionLine().rfind("vxinstall-cli ", 0), 0u);

    ASSERT_TRUE(ParseCommandLine(
        {"install", "--package", "a.bin", "--check", "--max-failures", "3", "-q", "--targets", "t.txt"}, o, error))
        << error;
    EXPECT_TRUE(o.check);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.maxFailures, 3);
    EXPECT_EQ(o.targetsFile, "t.txt");
    ASSERT_TRUE(ParseCommandLine({"identify", "-v", "--all", "10.0.0.0/30"}, o, error)) << error;
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.addresses, (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
}

}  // namespace
