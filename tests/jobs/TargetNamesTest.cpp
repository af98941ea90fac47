// Host names as targets, resolved through the lookup hook: no test asks a
// name server.
#include "jobs/TargetNames.h"

#include <gtest/gtest.h>

#include "platform/HostResolver.h"

namespace {

// Each case pairs some text with whether IsHostName should accept it. The rejected forms include
// all-numeric and hex forms, labels that begin or end with a hyphen, empty labels, a last label
// that begins with a digit, and characters other than letters, digits, hyphens and dots.
TEST(TargetNames, TheFormOfAHostName)
{
    const struct {
        const char* text;
        bool name;
    } cases[] = {
        {"printer", true},
        {"printer-3.floor2.example.com", true},
        {"printer.example.com.", true},
        {"x", true},
        {"10.0.0.1", false},
        {"10.0.0.256", false},
        {"0x0a000001", false},  // a resolver would read these as addresses
        {"012.1", false},
        {"10.0.0.1a", false},
        {"printer.3com", false},
        {"-printer", false},
        {"printer-.lab", false},
        {"printer..lab", false},
        {".lab", false},
        {"", false},
        {".", false},
        {"print_er", false},
        {"printer lab", false},
        {"printer/24", false},
        {"pr\xc3\xafnter", false},
        {"printer\x1b[2J", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, IsHostName(c.text)) << c.text;
    // A label may be up to 63 characters long: 63 'a's pass and 64 fail.
    EXPECT_TRUE(IsHostName(std::string(63, 'a') + ".lab"));
    EXPECT_FALSE(IsHostName(std::string(64, 'a') + ".lab"));
    // Twenty-five repeats of the ten-character "abcdefghi." give 250 characters. Adding "abc"
    // makes 253, the longest name accepted, and adding "abcd" makes 254, which is rejected.
    std::string longest;
    while (longest.size() < 250)
        longest += "abcdefghi.";
    EXPECT_FALSE(IsHostName(longest + "abcd"));  // 254 characters
    EXPECT_TRUE(IsHostName(longest + "abc"));
}

// A resolver that knows a few names; any other is unknown.
class FakeResolver : public ::testing::Test {
protected:
    // Installs the hook for each test of this fixture. Every name starts as Found and the branches
    // replace its status or addresses, so an unlisted name ends as NotFound with no addresses.
    FakeResolver()
    {
        SetHostLookupHookForTesting([](const std::string& name) {
            HostLookup lookup;
            lookup.status = HostLookupStatus::Found;
            if (name == "two.lab")
                lookup.addresses = {0x0A000109, 0x0A000102};
            else if (name == "slow.lab")
                lookup.status = HostLookupStatus::TimedOut;
            else if (name == "broken.lab")
                lookup = HostLookup {HostLookupStatus::Failed, {}, "Temporary failure in name resolution"};
            else if (name == "group.lab")
                lookup.addresses = {0x0A000001, 0xE0000001};
            else
                lookup.status = HostLookupStatus::NotFound;
            return lookup;
        });
    }
    // Clearing the hook here keeps the fake away from tests that run after this fixture.
    ~FakeResolver() override { SetHostLookupHookForTesting(nullptr); }
};

TEST_F(FakeResolver, EveryAddressOfANameIsTaken)
{
    std::vector<AddressSpan> spans;
    std::string error;
    // The two addresses come back in ascending order, each as a span of one address, although the
    // fake returns them the other way round.
    ASSERT_TRUE(ResolveHostName("two.lab", spans, error)) << error;
    ASSERT_EQ(2u, spans.size());
    EXPECT_EQ(0x0A000102u, spans[0].first);
    EXPECT_EQ(0x0A000102u, spans[0].last);
    EXPECT_EQ(0x0A000109u, spans[1].first);
}

TEST_F(FakeResolver, ANameWithoutAUsableAddressIsAnErrorNamingIt)
{
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"none.lab", "host name 'none.lab' does not resolve to an IPv4 address"},
        {"slow.lab", "host name 'slow.lab' did not resolve within 10 s"},
        {"broken.lab", "host name 'broken.lab' could not be resolved: Temporary failure in name resolution"},
        {"group.lab", "host name 'group.lab' resolves to 224.0.0.1, which is a multicast address"},
    };
    // Each failure must name the host in its error and leave spans empty. A multicast address
    // fails the whole name even though the other address is usable.
    for (const auto& c : cases) {
        std::vector<AddressSpan> spans;
        std::string error;
        EXPECT_FALSE(ResolveHostName(c.name, spans, error)) << c.name;
        EXPECT_EQ(c.error, error);
        EXPECT_TRUE(spans.empty()) << c.name;
    }
}

}  // namespace
