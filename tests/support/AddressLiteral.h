#pragma once
// "10.0.0.9"_ip: a device address in a test, written as people read it.
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "foundation/Ipv4Address.h"

inline Ipv4Address operator""_ip(const char* text, std::size_t size)
{
    const std::optional<Ipv4Address> address = Ipv4Address::Parse(std::string_view(text, size));
    if (!address)
        throw std::invalid_argument("not a dotted IPv4 address");
    return *address;
}
