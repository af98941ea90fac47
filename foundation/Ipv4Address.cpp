/*
 * Parses and formats the dotted text of Ipv4Address, and gives two orders for it. ParseDotted is a
 * template over char and char16_t that backs both Parse overloads. FormatDotted writes into a
 * 16-byte stack buffer that ToString, ToU16String and AddressTextOrder share. TextAddressLess,
 * behind AddressLess and AddressLess16, parses both texts and falls back to plain string order for
 * text that is not an address.
 */
#include "foundation/Ipv4Address.h"

#include <cstring>

namespace {

template <class Char>
std::optional<Ipv4Address> ParseDotted(std::basic_string_view<Char> text)
{
    uint32_t value = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (i >= n || text[i] != Char('.'))
                return std::nullopt;
            ++i;
        }
        const std::size_t start = i;
        uint32_t number = 0;
        // At most three digits per octet, so "1000.0.0.0" reads 100 and then fails on the '0'
        // where a dot must stand.
        while (i < n && i - start < 3 && text[i] >= Char('0') && text[i] <= Char('9')) {
            number = number * 10 + static_cast<uint32_t>(text[i] - Char('0'));
            ++i;
        }
        const std::size_t digits = i - start;
        // "0" is accepted, but "01" and "256" are refused.
        if (digits == 0 || number > 255 || (digits > 1 && text[start] == Char('0')))
            return std::nullopt;
        value = (value << 8) | number;
    }
    // Anything after the fourth octet, such as a trailing space, refuses the whole text.
    if (i != n)
        return std::nullopt;
    return Ipv4Address(value);
}

template <class String>
bool TextAddressLess(const String& a, const String& b)
{
    const std::optional<Ipv4Address> x = Ipv4Address::Parse(a);
    const std::optional<Ipv4Address> y = Ipv4Address::Parse(b);
    // Two valid addresses that are equal fall through to a < b; strict parsing makes their texts
    // equal too, so that returns false.
    if (x && y && *x != *y)
        return *x < *y;
    // When exactly one text parses, the address sorts first; when neither parses, the texts keep
    // string order.
    if (x.has_value() != y.has_value())
        return x.has_value();
    return a < b;
}

// The dotted text into out (16 bytes); returns its length.
std::size_t FormatDotted(uint32_t value, char (&out)[16])
{
    std::size_t length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned octet = (value >> shift) & 0xFF;
        // Writes no leading zeros: 7 gives "7" and 10 gives "10", matching what Parse accepts.
        if (octet >= 100)
            out[length++] = static_cast<char>('0' + octet / 100);
        if (octet >= 10)
            out[length++] = static_cast<char>('0' + octet / 10 % 10);
        out[length++] = static_cast<char>('0' + octet % 10);
        if (shift > 0)
            out[length++] = '.';
    }
    out[length] = '\0';
    return length;
}

}  // namespace

std::optional<Ipv4Address> Ipv4Address::Parse(std::string_view text)
{
    return ParseDotted(text);
}

std::optional<Ipv4Address> Ipv4Address::Parse(std::u16string_view text)
{
    return ParseDotted(text);
}

std::string Ipv4Address::ToString() const
{
    char text[16];
    return std::string(text, FormatDotted(m_value, text));
}

std::u16string Ipv4Address::ToU16String() const
{
    char text[16];
    const std::size_t length = FormatDotted(m_value, text);
    // Every formatted character is an ASCII digit or dot, so widening each char to char16_t keeps
    // it the same.
    return std::u16string(text, text + length);
}

bool AddressTextOrder::operator()(Ipv4Address a, Ipv4Address b) const
{
    char left[16];
    char right[16];
    FormatDotted(a.Value(), left);
    FormatDotted(b.Value(), right);
    return std::strcmp(left, right) < 0;
}

bool AddressLess(const std::string& a, const std::string& b)
{
    return TextAddressLess(a, b);
}

bool AddressLess16(const std::u16string& a, const std::u16string& b)
{
    return TextAddressLess(a, b);
}
