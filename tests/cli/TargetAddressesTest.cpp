/*
 * Checks how the target parsers turn text into IPv4 addresses: single addresses, CIDR ranges,
 * lines of a targets file, host names, search spans and exclusion blocks. It also checks that each
 * refusal leaves an error naming the bad target, with unprintable bytes shown as escapes.
 * Expansion and file parsing fill a string list. The search and exclusion parsers fill AddressSpan
 * lists, which are measured with CountDistinctAddresses. The command-line cases check subcommand
 * and option parsing, the "did you mean" hints, and that a range given on the command line is
 * expanded into CliOptions::addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeHostNames.h"
#include "cli/CommandLine.h"
#include "jobs/TargetAddresses.h"

namespace {

// A range expands to its hosts without the network and broadcast addresses. A /28 holds 16
// addresses, so 14 are kept (.1 to .14). A /20 holds 4096, so 4094 are kept, ending at
// 10.1.15.254. A /31 and a /32 keep every address they name.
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
        // ASSERT rather than EXPECT, so a failed parse stops the loop before front() and back()
        // are read from a possibly empty list.
        ASSERT_TRUE(ExpandTarget(c.text, out, error)) << c.text << ": " << error;
        ASSERT_EQ(out.size(), c.count) << c.text;
        EXPECT_EQ(out.front(), c.first) << c.text;
        EXPECT_EQ(out.back(), c.last) << c.text;
    }
}

TEST(TargetAddresses, RefusesWhatCannotBeADevice)
{
    // The refusals cover addresses no device can have (zero, multicast, the reserved and
    // limited-broadcast ranges), a /19 that is too large, a base with host bits set, malformed
    // prefixes (a leading zero in "/08" included), a zero-padded octet, and a name that does not
    // resolve.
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
        // Each refusal must also explain itself; a false return with an empty error would fail
        // here.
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

// A bad target is named in the error, which goes to a terminal: ESC, NUL and
// bytes that are not UTF-8 show as escapes, wherever the target came from.
TEST(TargetAddresses, ABadTargetIsEchoedEscaped)
{
    // The explicit length 16 keeps the embedded NUL and the 0xff byte that follows it; without it
    // the string would end at the NUL.
    const std::string hostile("127.60.0.1\x1b[2J\0\xff", 16);
    const std::string shown = "'127.60.0.1\\x1b[2J\\x00\\xff' is not a dotted IPv4 address";
    std::string error;
    std::vector<std::string> out;
    EXPECT_FALSE(ParseTargetsText("10.0.0.1\n" + hostile + "\n", out, error));
    EXPECT_EQ(error, "line 2: " + shown);
    std::vector<AddressSpan> spans;
    // The same escaping applies to the span parser, and the trailing "\r\n" is stripped before the
    // target is quoted.
    EXPECT_FALSE(ParseTargetsTextSpans(hostile + "\r\n", spans, error, kMaxSearchAddresses));
    EXPECT_EQ(error, "line 1: " + shown);
    EXPECT_FALSE(ExpandTarget(hostile, out, error));
    EXPECT_EQ(error, shown);
    // A range quotes the whole text, suffix included; a bad prefix (here a BEL byte) is escaped in
    // the prefix-length message too.
    EXPECT_FALSE(ExpandTarget(hostile + "/24", out, error));
    EXPECT_EQ(error, "'127.60.0.1\\x1b[2J\\x00\\xff/24' is not a dotted IPv4 address range");
    EXPECT_FALSE(ExpandTarget("10.0.0.0/2\x07", out, error));
    EXPECT_EQ(error, "'10.0.0.0/2\\x07': the prefix length must be a number from 0 to 32");

    CliOptions options;
    EXPECT_FALSE(ParseCommandLine({"status", hostile}, options, error));
    EXPECT_EQ(error, shown);
    // Only the absence of a raw ESC and the presence of its escape are checked, so the exact
    // wording of the --broadcast error is left free.
    EXPECT_FALSE(ParseCommandLine({"search", "--broadcast", hostile}, options, error));
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_NE(error.find("\\x1b[2J\\x00\\xff"), std::string::npos) << error;
}

// --broadcast refuses a host address with a hint to give the subnet.
TEST(TargetAddresses, SubnetBroadcastRefusalsSayWhy)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"127.60.0.1",
         "'127.60.0.1' is the broadcast address of no subnet (its two lowest bits are not both set); give the "
         "subnet instead, e.g. 127.60.0.0/24"},
        {"10.1.2.0/31", "'10.1.2.0/31' has no broadcast address (a /31 or /32 has none)"},
        {"10.1.2.5/24", "'10.1.2.5/24' has host bits set; the subnet starts at 10.1.2.0/24"},
        {"255.255.255.255", "'255.255.255.255': 255.255.255.255 is always sent to; name a subnet"},
        {"224.0.0.0/24", "'224.0.0.0/24': 224.0.0.255 is a multicast address"},
    };
    for (const Case& c : cases) {
        uint32_t broadcast = 0;
        std::string error;
        EXPECT_FALSE(ParseSubnetBroadcast(c.text, broadcast, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(TargetAddresses, NumericOrder)
{
    std::vector<std::string> list = {"10.0.0.10", "10.0.0.9", "9.255.0.1", "10.0.0.2"};
    std::sort(list.begin(), list.end(), AddressLess);
    EXPECT_EQ(list, (std::vector<std::string> {"9.255.0.1", "10.0.0.2", "10.0.0.9", "10.0.0.10"}));
}

TEST(CommandLineConventions, DidYouMeanVersionAndNewOptions)
{
    struct Case {
        std::vector<std::string> args;
        const char* hint;  // expected in the error
    };
    // Each case must fail, and its error must contain the hint as a substring; a zero or
    // over-large --max-failures is refused as well as a misspelt name.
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
    // --version alone parses successfully and only sets the flag; VersionLine is checked just for
    // its program-name prefix.
    ASSERT_TRUE(ParseCommandLine({"--version"}, o, error));
    EXPECT_TRUE(o.version);
    EXPECT_EQ(VersionLine().rfind("vxinstall-cli ", 0), 0u);

    // Options may come in any order, and a --targets file replaces positional addresses.
    ASSERT_TRUE(ParseCommandLine(
        {"install", "--package", "a.bin", "--check", "--max-failures", "3", "-q", "--targets", "t.txt"}, o, error))
        << error;
    EXPECT_TRUE(o.check);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.maxFailures, 3);
    EXPECT_EQ(o.targetsFile, "t.txt");
    // The reused CliOptions o shows that a range on the command line reaches addresses already
    // expanded.
    ASSERT_TRUE(ParseCommandLine({"identify", "-v", "--all", "10.0.0.0/30"}, o, error)) << error;
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.addresses, (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
}

}  // namespace

namespace {

// Names stand for every address they have, typed or in a file; every
// target's form is checked before any name is looked up.
TEST(TargetAddresses, HostNamesResolveToEveryAddress)
{
    std::vector<std::string> out;
    std::string error;
    // A name expands in place to all of its addresses, in the order the fake resolver gives them,
    // ahead of the literal that follows it.
    ASSERT_TRUE(ExpandTargets({"two.lab", "10.0.0.1"}, out, error)) << error;
    EXPECT_EQ((std::vector<std::string> {"10.0.1.2", "10.0.1.9", "10.0.0.1"}), out);
    out.clear();
    ASSERT_TRUE(ParseTargetsText("printer.lab  # by name\n10.0.0.8/30\n", out, error)) << error;
    EXPECT_EQ((std::vector<std::string> {"10.0.0.7", "10.0.0.9", "10.0.0.10"}), out);

    // The expected texts come from the fake resolver's table: one name has no IPv4 address and one
    // never answers within the limit.
    const struct {
        const char* file;
        const char* error;
    } refused[] = {
        {"10.0.0.1\nnowhere.lab\n", "line 2: host name 'nowhere.lab' does not resolve to an IPv4 address"},
        {"slow.lab\n", "line 1: host name 'slow.lab' did not resolve within 10 s"},
        {"slow.lab\n10.0.0.256\n", "line 2: '10.0.0.256' is not a dotted IPv4 address"},
    };
    for (const auto& c : refused) {
        const int lookups = FakeHostLookups();
        EXPECT_FALSE(ParseTargetsText(c.file, out, error)) << c.file;
        EXPECT_EQ(c.error, error);
        std::vector<AddressSpan> spans;
        EXPECT_FALSE(ParseTargetsTextSpans(c.file, spans, error, kMaxSearchAddresses)) << c.file;
        EXPECT_EQ(c.error, error);
        if (std::string(c.error).find("host name") == std::string::npos) {
            EXPECT_EQ(lookups, FakeHostLookups()) << "a name was looked up before the form was checked";
        }
    }
}

TEST(TargetAddresses, ASearchTakesUpToASlash8InAll)
{
    std::vector<AddressSpan> spans;
    std::string error;
    ASSERT_TRUE(ParseTargetSpans({"10.0.0.0/8", "11.0.0.1", "two.lab"}, spans, error, kMaxSearchAddresses)) << error;
    EXPECT_EQ(16777214u + 1, CountDistinctAddresses(spans));  // two.lab's are inside 10.0.0.0/8
    spans.clear();
    EXPECT_FALSE(ParseTargetSpans({"10.0.0.0/7"}, spans, error, kMaxSearchAddresses));
    // A /7 names 2^25 = 33554432 addresses, twice the one-range ceiling of a /8.
    EXPECT_EQ("'10.0.0.0/7' names 33554432 addresses; at most 16777216 (a /8) are allowed in one range", error);
    spans.clear();
    EXPECT_FALSE(ParseTargetSpans({"10.0.0.0/8", "11.0.0.0/31", "12.0.0.1"}, spans, error, kMaxSearchAddresses));
    // 16777214 from the /8, plus 2 from the /31 (both kept), plus 1 gives 16777217. That is one
    // over the per-search total, although no single range is too large.
    EXPECT_EQ("too many addresses: 16777217 in all, at most 16777216 per search", error);
}

// An exclusion is the whole block it names, of any size; names count with
// every address.
TEST(TargetAddresses, ExclusionsAreWholeBlocks)
{
    const struct {
        const char* text;
        const char* first;  // nullptr: refused
        const char* last;
    } cases[] = {
        {"10.0.0.0/24", "10.0.0.0", "10.0.0.255"},
        {"10.0.0.7", "10.0.0.7", "10.0.0.7"},
        {"10.0.0.0/8", "10.0.0.0", "10.255.255.255"},
        {"0.0.0.0/0", "0.0.0.0", "255.255.255.255"},
        {"224.0.0.0/4", "224.0.0.0", "239.255.255.255"},
        {"printer.lab", "10.0.0.7", "10.0.0.7"},
        {"10.0.0.1/24", nullptr, nullptr},
        {"10.0.0.0/33", nullptr, nullptr},
        {"10.0.0", nullptr, nullptr},
        {"nowhere.lab", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<AddressSpan> spans;
        std::string error;
        const bool taken = ResolveExclusion(c.text, spans, error);
        // Whether a block was taken must match whether the case expects bounds; a nullptr first
        // marks an expected refusal.
        ASSERT_EQ(c.first != nullptr, taken) << c.text << ": " << error;
        if (!taken) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        // Every accepted exclusion here, a name included, comes back as exactly one span.
        ASSERT_EQ(1u, spans.size()) << c.text;
        EXPECT_EQ(Ipv4Address(spans[0].first).ToString(), c.first) << c.text;
        EXPECT_EQ(Ipv4Address(spans[0].last).ToString(), c.last) << c.text;
    }
    std::vector<AddressSpan> spans;
    std::string error;
    ASSERT_TRUE(ParseExclusionsText("# never\n10.9.0.0/16\ntwo.lab\n", spans, error)) << error;
    // The whole /16 is 65536 addresses, and two.lab adds its two addresses outside it; the comment
    // line adds nothing.
    EXPECT_EQ(65536u + 2, CountDistinctAddresses(spans));
    EXPECT_FALSE(ParseExclusionsText("10.9.0.0/16\n10.9.0.0/\n", spans, error));
    // The error names the line of the first bad entry, even after a valid line.
    EXPECT_EQ("line 2: '10.9.0.0/': the prefix length must be a number from 0 to 32", error);
}

}  // namespace
