/*
 * Checks typed IPv4 text and rejects text that cannot be narrowed, text that does not parse, and
 * the broadcast address.
 */
#include "discovery/AddressText.h"

#include "foundation/Encoding.h"
#include "platform/UdpSocket.h"

bool IsValidIPv4Text(const std::u16string& text)
{
    std::string narrow;
    if (!WstringToAstring(text, narrow))
        return false;
    uint32_t hostOrder = 0;
    return ParseClassicIPv4Address(narrow, hostOrder) && hostOrder != IPV4_BROADCAST;
}
