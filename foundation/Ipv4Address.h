#pragma once
// A device's IPv4 address as one value: a 32-bit number (the first octet in
// the high byte) with one parser and one formatter. It orders by number
// (10.0.0.9 before 10.0.0.10); AddressTextOrder orders by the dotted text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class Ipv4Address {
public:
    constexpr Ipv4Address() = default;
    constexpr explicit Ipv4Address(uint32_t value) : m_value(value) {}

    // Exactly four decimal octets 0-255 joined by dots, nothing else: no
    // signs, spaces, hex or octal forms, and no leading zeros (inet_aton
    // would read 010 as 8, so such a text could name another device than
    // the one it seems to).
    static std::optional<Ipv4Address> Parse(std::string_view text);
    static std::optional<Ipv4Address> Parse(std::u16string_view text);

    constexpr uint32_t Value() const { return m_value; }
    // "10.0.0.9"
    std::string ToString() const;
    std::u16string ToU16String() const;

    friend constexpr bool operator==(Ipv4Address a, Ipv4Address b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(Ipv4Address a, Ipv4Address b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(Ipv4Address a, Ipv4Address b) { return a.m_value < b.m_value; }

private:
    uint32_t m_value = 0;
};

// The order of the dotted texts, character by character, so 10.0.0.10 comes
// before 10.0.0.9: the order in which a run installs and in which its
// summary names devices.
struct AddressTextOrder {
    bool operator()(Ipv4Address a, Ipv4Address b) const;
};

// Numeric order for texts that should be addresses: addresses by number
// (10.0.0.9 before 10.0.0.10), any other text after them, in its own order.
bool AddressLess(const std::string& a, const std::string& b);
bool AddressLess16(const std::u16string& a, const std::u16string& b);

template <>
struct std::hash<Ipv4Address> {
    std::size_t operator()(Ipv4Address address) const noexcept { return std::hash<uint32_t>()(address.Value()); }
};
