#include <gtest/gtest.h>

#include "discovery/AddressText.h"

namespace {

TEST(Ipv4Address, StrictDottedQuad)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"127.15.0.1", true},  {"0.0.0.0", true},    {"255.255.255.255", true}, {"10.0.0.10", true},
        {"256.0.0.1", false},  {"1.2.3", false},     {"1.2.3.4.5", false},      {"1.2.3.4.", false},
        {".1.2.3.4", false},   {"1..2.3", false},    {" 1.2.3.4", false},       {"1.2.3.4 ", false},
        {"x1.2.3.4", false},   {"1.2.3.4x", false},  {"+1.2.3.4", false},       {"-1.2.3.4", false},
        {"0x7f.0.0.1", false}, {"010.0.0.1", false}, {"1.2.3.04", false},       {"1234.1.1.1", false},
        {"1.2.3.1000", false}, {"", false},          {"localhost", false},      {"1.2.3.4/24", false},
        {"1.2.3.4:80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDottedIPv4(c.text), c.valid) << "'" << c.text << "'";
}

TEST(Ipv4Address, EmbeddedNulIsRejected)
{
    EXPECT_FALSE(IsDottedIPv4(std::string("1.2.3.4\0x", 9)));
}

// The device page's check: whatever the classic parser reads, except the
// broadcast address.
TEST(Ipv4Address, TypedAddressCheckRefusesOnlyBroadcastAndGarbage)
{
    struct Case {
        const char16_t* text;
        bool valid;
    };
    const Case cases[] = {
        {u"192.168.0.0", true},     {u"0.0.0.0", true},          {u"10.0.0.10", true},  {u"10.1", true},
        {u"255.255.255.254", true}, {u"255.255.255.255", false}, {u"256.0.0.1", false}, {u"", false},
        {u"host", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidIPv4Text(c.text), c.valid)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

}  // namespace
