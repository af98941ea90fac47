/*
 * Tests that Ipv4Address::Parse accepts only strict dotted quads, from both narrow and UTF-16
 * text, and that parsed addresses round-trip through ToString and ToU16String. It also shows that
 * the two orderings differ: operator< sorts by numeric value, while AddressTextOrder sorts by the
 * dotted text, matching a std::string map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/Ipv4Address.h"

namespace {

TEST(Ipv4Address, ParsesOnlyStrictDottedQuads)
{
    struct Case {
        const char* text;
        bool valid;
        uint32_t value;
    };
    const Case cases[] = {
        {"127.15.0.1", true, 0x7F0F0001},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"10.0.0.10", true, 0x0A00000A},
        {"192.168.100.200", true, 0xC0A864C8},
        {"256.0.0.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4.", false, 0},
        {".1.2.3.4", false, 0},
        {"1..2.3", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"1.2. 3.4", false, 0},
        {"x1.2.3.4", false, 0},
        {"1.2.3.4x", false, 0},
        {"+1.2.3.4", false, 0},
        {"-1.2.3.4", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"010.0.0.1", false, 0},
        {"1.2.3.04", false, 0},
        {"1.2.3.00", false, 0},
        {"1234.1.1.1", false, 0},
        {"1.2.3.1000", false, 0},
        {"", false, 0},
        {"localhost", false, 0},
        {"1.2.3.4/24", false, 0},
        {"1.2.3.4:80", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<Ipv4Address> narrow = Ipv4Address::Parse(std::string(c.text));
        const std::string text(c.text);
        // The UTF-16 text is built by widening each ASCII char, so both overloads see the same
        // characters and must agree.
        const std::optional<Ipv4Address> wide = Ipv4Address::Parse(std::u16string(text.begin(), text.end()));
        ASSERT_EQ(narrow.has_value(), c.valid) << "'" << c.text << "'";
        ASSERT_EQ(wide.has_value(), c.valid) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(narrow->Value(), c.value) << c.text;
            EXPECT_EQ(*wide, *narrow) << c.text;
            // Valid cases are written in canonical form, so formatting must return the exact
            // input.
            EXPECT_EQ(narrow->ToString(), c.text);
            EXPECT_EQ(narrow->ToU16String(), std::u16string(text.begin(), text.end()));
        }
    }
    // The explicit length of 9 keeps the NUL and the 'x', so Parse must examine the whole string
    // rather than stop at the NUL.
    EXPECT_FALSE(Ipv4Address::Parse(std::string("1.2.3.4\0x", 9)));
    EXPECT_FALSE(Ipv4Address::Parse(std::u16string(u"1.2.3.\xFF14")));  // a full-width digit
}

TEST(Ipv4Address, NumericOrderAndTextOrder)
{
    std::vector<Ipv4Address> addresses;
    for (const char* text : {"10.0.0.10", "10.0.0.9", "9.255.0.1", "10.0.0.2", "10.0.0.100", "100.0.0.1"})
        addresses.push_back(*Ipv4Address::Parse(std::string(text)));
    const auto texts = [](const std::vector<Ipv4Address>& list) {
        std::vector<std::string> out;
        for (Ipv4Address address : list)
            out.push_back(address.ToString());
        return out;
    };

    std::vector<Ipv4Address> numeric = addresses;
    std::sort(numeric.begin(), numeric.end());
    EXPECT_EQ(texts(numeric), (std::vector<std::string> {"9.255.0.1", "10.0.0.2", "10.0.0.9", "10.0.0.10",
                                                         "10.0.0.100", "100.0.0.1"}));

    std::vector<Ipv4Address> text = addresses;
    std::sort(text.begin(), text.end(), AddressTextOrder());
    EXPECT_EQ(texts(text), (std::vector<std::string> {"10.0.0.10", "10.0.0.100", "10.0.0.2", "10.0.0.9",
                                                      "100.0.0.1", "9.255.0.1"}));

    // A map keyed in text order walks its addresses as a map of the texts would.
    std::map<Ipv4Address, int, AddressTextOrder> byText;
    std::map<std::string, int> byString;
    for (Ipv4Address address : addresses) {
        byText[address] = 0;
        byString[address.ToString()] = 0;
    }
    std::vector<std::string> walked;
    for (const auto& entry : byText)
        walked.push_back(entry.first.ToString());
    std::vector<std::string> expected;
    for (const auto& entry : byString)
        expected.push_back(entry.first);
    EXPECT_EQ(walked, expected);
}

}  // namespace
