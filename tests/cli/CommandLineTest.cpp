/*
 * Checks ParseCommandLine and UsageText against argument vectors. Each case fills a CliOptions and
 * an error string, then checks either the parsed fields or that parsing failed with a message.
 * Typed host names resolve through FakeHostNames, and FakeHostLookups counts those lookups.
 * Several tests reuse one CliOptions across calls, so each parse must reset every field it checks:
 * a later search shows rate back at 0 and retries at -1 after an earlier parse had set them.
 */
#include <gtest/gtest.h>

#include "FakeHostNames.h"
#include "cli/CommandLine.h"

namespace {

TEST(CommandLine, InstallWithAllOptions)
{
    CliOptions o;
    std::string error;
    ASSERT_TRUE(
        ParseCommandLine({"install", "--package", "app.bin", "--credentials=c.csv", "--threads", "3", "--report",
                          "r.csv", "--json", "--unless-version", "2.4.1", "10.0.0.1", "--", "10.0.0.2"},
                         o, error))
        << error;
    EXPECT_EQ(o.command, Subcommand::Install);
    EXPECT_EQ(o.packageFile, "app.bin");
    EXPECT_EQ(o.credentialsFile, "c.csv");
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.reportFile, "r.csv");
    EXPECT_EQ(o.unlessVersion, "2.4.1");
    EXPECT_TRUE(o.json);
    // The addresses before and after "--" are joined in the order given.
    EXPECT_EQ(o.addresses, (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
}

TEST(CommandLine, HelpForEachSubcommand)
{
    // Each subcommand is reached both by "<name> --help" and by "help <name>", and the two forms
    // must select the same Subcommand.
    for (const char* name : {"status", "identify", "search", "install"}) {
        CliOptions o;
        std::string error;
        ASSERT_TRUE(ParseCommandLine({name, "--help"}, o, error)) << name;
        EXPECT_TRUE(o.help);
        EXPECT_NE(o.command, Subcommand::None);
        // UsageText for the chosen subcommand must contain the subcommand's own word.
        EXPECT_NE(UsageText(o.command).find(name), std::string::npos);
        const Subcommand command = o.command;
        // The same CliOptions is parsed again, so the help form must set command without relying
        // on a fresh object.
        ASSERT_TRUE(ParseCommandLine({"help", name}, o, error)) << name;
        EXPECT_EQ(o.command, command);
    }
}

TEST(CommandLine, SearchTargetsAreRangesOfASweep)
{
    CliOptions o;
    std::string error;
    // Options may follow the targets; a /16 and a single address are both kept as search targets.
    ASSERT_TRUE(ParseCommandLine({"search", "10.1.0.0/16", "10.2.0.7", "--rate", "20000", "--retries", "0"}, o, error))
        << error;
    EXPECT_EQ((std::vector<std::string> {"10.1.0.0/16", "10.2.0.7"}), o.searchTargets);
    EXPECT_TRUE(o.addresses.empty());  // never expanded
    EXPECT_EQ(20000, o.rate);
    EXPECT_EQ(0, o.retries);

    // A subnet or its broadcast address; either way the address is kept.
    ASSERT_TRUE(ParseCommandLine({"search", "--broadcast", "10.1.2.255", "--broadcast", "10.1.3.0/24", "--broadcast",
                                  "10.8.0.0/13", "--broadcast", "10.9.0.4/30", "--broadcast", "10.9.1.3"},
                                 o, error))
        << error;
    EXPECT_EQ((std::vector<std::string> {"10.1.2.255", "10.1.3.255", "10.15.255.255", "10.9.0.7", "10.9.1.3"}),
              o.broadcasts);
    // These values were 20000 and 0 after the previous parse into the same object, so the defaults
    // must be restored.
    EXPECT_EQ(0, o.rate);
    EXPECT_EQ(-1, o.retries);

    ASSERT_TRUE(ParseCommandLine({"install", "--package", "a.bin", "--found", "10.0.0.0/24", "--rate", "50"}, o, error))
        << error;
    EXPECT_TRUE(o.found);
    EXPECT_EQ(254u, o.addresses.size());
    EXPECT_EQ(50, o.rate);
}

// Names are resolved when typed targets are expanded; a search keeps its
// own and its exclusions as given, for the sweep to resolve.
TEST(CommandLine, HostNamesAndExclusions)
{
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"status", "two.lab", "10.0.0.1", "printer.lab"}, o, error)) << error;
    // two.lab expands in place to two addresses, so the order follows the arguments.
    EXPECT_EQ((std::vector<std::string> {"10.0.1.2", "10.0.1.9", "10.0.0.1", "10.0.0.7"}), o.addresses);

    // The lookup count is taken before the search so the test can prove that parsing a search
    // resolves no names.
    const int lookups = FakeHostLookups();
    ASSERT_TRUE(ParseCommandLine({"search", "10.0.0.0/8", "printer.lab", "--exclude", "10.1.0.0/16", "--exclude",
                                  "two.lab", "--exclude=10.2.0.9", "--exclude-file", "-", "--rate", "100000"},
                                 o, error))
        << error;
    EXPECT_EQ(lookups, FakeHostLookups());
    EXPECT_EQ((std::vector<std::string> {"10.0.0.0/8", "printer.lab"}), o.searchTargets);
    EXPECT_EQ((std::vector<std::string> {"10.1.0.0/16", "two.lab", "10.2.0.9"}), o.excludes);
    EXPECT_EQ("-", o.excludeFile);
    EXPECT_EQ(100000, o.rate);

    // A subcommand's word out of place is a name that does not resolve.
    EXPECT_FALSE(ParseCommandLine({"identify", "instal"}, o, error));
    // The error names the unresolved word and suggests the nearest subcommand.
    EXPECT_EQ("host name 'instal' does not resolve to an IPv4 address (did you mean 'install'?)", error);
}

TEST(CommandLine, UsageErrors)
{
    // Every vector here must be refused with a non-empty error. Bounds can be read against the
    // accepted cases above: rate 100000 is accepted and 100001 refused, retries 0 is accepted and
    // 11 refused, and --found takes a /24 but refuses a /19.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"status"},
        {"status", "10.0.0.256"},
        {"status", "host.example"},  // a name that does not resolve
        {"identify", "slow.lab"},    // nor in time
        {"identify", "two.lab", "host_example"},
        {"status", "--package", "x.bin", "10.0.0.1"},
        {"status", "--pin", "1234", "10.0.0.1"},
        {"identify"},
        {"search", "10.0.0.0/7"},
        {"search", "10.0.0.0/8", "11.0.0.0/31", "12.0.0.1"},  // 16777217 addresses
        {"search", "--rate", "5"},
        {"search", "--retries", "0"},
        {"search", "--rate", "100001", "10.0.0.0/24"},
        {"search", "--exclude", "10.0.0.1"},  // no sweep to exclude from
        {"search", "--exclude-file", "x.txt", "--broadcast", "10.0.0.255"},
        {"search", "--exclude", "10.0.0.1/24", "10.0.0.0/24"},  // host bits set
        {"search", "--exclude", "10.0.0.0/33", "10.0.0.0/24"},
        {"search", "--exclude", "host_example", "10.0.0.0/24"},
        {"search", "--exclude-file", "-", "--targets", "-"},
        {"identify", "--exclude", "10.0.0.1", "10.0.0.2"},
        {"install", "--package", "a.bin", "--found", "--exclude", "10.0.0.1", "10.0.0.0/24"},
        {"search", "--retries", "11", "10.0.0.0/24"},
        {"search", "--broadcast", "10.0.0.255", "10.0.0.0/24"},
        {"search", "--broadcast", "255.255.255.255"},
        {"search", "--broadcast", "10.0.0"},
        {"search", "--broadcast", "127.60.0.1"},   // the broadcast address of no subnet
        {"search", "--broadcast", "10.1.2.254"},   // only /31 would end there
        {"search", "--broadcast", "10.1.2.0/31"},  // no broadcast address
        {"search", "--broadcast", "10.1.2.7/32"},
        {"search", "--broadcast", "10.1.2.5/24"},  // host bits set
        {"search", "--broadcast", "10.1.2.0/33"},
        {"search", "--broadcast", "10.1.2.0/"},
        {"search", "--broadcast", "0.0.0.0/0"},  // 255.255.255.255
        {"search", "--broadcast", "224.0.0.0/4"},
        {"search", "--broadcast", "0.0.0.0/8"},
        {"identify", "10.0.0.0/16"},
        {"install", "--package", "a.bin", "--rate", "100", "10.0.0.1"},
        {"install", "10.0.0.1"},
        {"install", "--package"},
        {"install", "--package=", "10.0.0.1"},
        {"install", "--package", "a.bin", "--threads", "0", "10.0.0.1"},
        {"install", "--package", "a.bin", "--threads", "-1", "10.0.0.1"},
        {"install", "--package", "a.bin", "--threads", "2x", "10.0.0.1"},
        {"install", "--package", "a.bin", "--threads", "99999999999", "10.0.0.1"},
        {"install", "--package", "a.bin", "--unless-version=", "10.0.0.1"},
        {"install", "--package", "a.bin", "--unless-version", "2.4\xff", "10.0.0.1"},
        {"status", "--unless-version", "2.4.1", "10.0.0.1"},
        {"install", "--package", "a.bin", "--found", "10.0.0.0/19"},
        {"install", "--package", "a.bin", "--found", "--retry-failed", "r.csv"},
        {"install", "--package", "a.bin", "--json=yes", "10.0.0.1"},
        {"install", "--package", "a.bin"},
    };
    for (const auto& args : cases) {
        CliOptions o;
        std::string error;
        // The trace shows only the subcommand word; an empty vector shows nothing.
        EXPECT_FALSE(ParseCommandLine(args, o, error)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

// --request-timeout takes whole seconds from 1 to 86400, in decimal, on
// every subcommand that talks to devices; a refusal names the range.
TEST(CommandLine, RequestTimeoutTakesDecimalSecondsInItsRange)
{
    // A seconds value of 0 marks a refused case, since 0 is itself outside the range.
    const struct {
        std::vector<std::string> args;
        int seconds;  // 0: refused
    } cases[] = {
        {{"install", "--package", "a.bin", "--request-timeout", "1", "10.0.0.1"}, 1},
        {{"status", "--request-timeout=86400", "10.0.0.1"}, 86400},
        {{"identify", "--request-timeout", "30", "10.0.0.1"}, 30},
        {{"search", "--request-timeout", "5"}, 5},
        {{"status", "--request-timeout", "0", "10.0.0.1"}, 0},
        {{"status", "--request-timeout", "86401", "10.0.0.1"}, 0},
        {{"status", "--request-timeout", "0x10", "10.0.0.1"}, 0},
        {{"status", "--request-timeout", "-5", "10.0.0.1"}, 0},
        {{"status", "--request-timeout", "2.5", "10.0.0.1"}, 0},
    };
    for (const auto& c : cases) {
        // The trace shows the argument at index 3 when there are more than three arguments,
        // otherwise index 1. For the three-word search case that is "--request-timeout" itself.
        SCOPED_TRACE(c.args[c.args.size() > 3 ? 3 : 1]);
        CliOptions o;
        std::string error;
        const bool parsed = ParseCommandLine(c.args, o, error);
        EXPECT_EQ(parsed, c.seconds != 0) << error;
        if (parsed) {
            EXPECT_EQ(o.requestTimeout, c.seconds);
        } else if (error.find("--request-timeout") != std::string::npos) {
            EXPECT_NE(error.find("1 to 86400"), std::string::npos) << error;
        }
    }
}

TEST(CommandLine, SecretLookingOptionPointsToSafeSources)
{
    CliOptions o;
    std::string error;
    // A PIN given as an option is refused. The error must name the environment variable and must
    // not echo the value given.
    ASSERT_FALSE(ParseCommandLine({"install", "--package", "a.bin", "--admin-pin=1234", "10.0.0.1"}, o, error));
    EXPECT_NE(error.find("VX_ADMIN_PIN"), std::string::npos);
    EXPECT_EQ(error.find("1234"), std::string::npos);
}

TEST(CommandLine, DeviceSourcesOtherThanAddresses)
{
    CliOptions o;
    std::string error;
    // install accepts --found, --retry-failed or --credentials in place of addresses. status
    // accepts --credentials alone, and search accepts no targets when only --json is given.
    EXPECT_TRUE(ParseCommandLine({"install", "--package", "a.bin", "--found"}, o, error)) << error;
    EXPECT_TRUE(o.found);
    EXPECT_TRUE(ParseCommandLine({"install", "--package", "a.bin", "--retry-failed", "r.csv"}, o, error)) << error;
    EXPECT_EQ(o.retryReport, "r.csv");
    EXPECT_TRUE(ParseCommandLine({"install", "--package", "a.bin", "--credentials", "c.csv"}, o, error)) << error;
    EXPECT_TRUE(ParseCommandLine({"status", "--credentials", "c.csv"}, o, error)) << error;
    EXPECT_TRUE(ParseCommandLine({"search", "--json"}, o, error)) << error;
}

}  // namespace
