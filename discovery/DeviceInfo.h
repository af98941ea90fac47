#pragma once
// The raw result of identifying one address: its names as the device gave
// them, and the address.
#include <string>

#include "foundation/Ipv4Address.h"

// The most UTF-16 units a device's name keeps.
constexpr std::size_t kMaxNameUnits = 259;

struct DeviceInfo {
    Ipv4Address address;
    std::string deviceName;   // UTF-8; empty when the device gave none
    std::string productName;  // UTF-8; never empty unless the device sent an empty text by OSTRA
};

// The text cut where its UTF-16 form would exceed kMaxNameUnits units,
// never inside a character: a surrogate pair that would straddle the limit
// goes whole.
std::u16string LimitNameUnits(std::u16string text);
