#include <gtest/gtest.h>

#include "discovery/AddressText.h"

namespace {

// The device page's check: whatever the classic parser reads, except the
// broadcast address.
TEST(AddressText, TypedAddressCheckRefusesOnlyBroadcastAndGarbage)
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
