#include "discovery/AddressText.h"

#include "foundation/Encoding.h"
#include "platform/UdpSocket.h"

bool IsDottedIPv4(const std::string& text)
{
    int octets = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || value > 255)
            return false;
        if (digits > 1 && text[start] == '0')
            return false;
        ++octets;
        if (octets == 4)
            return i == n;
        if (i >= n || text[i] != '.')
            return false;
        ++i;
    }
}

bool IsValidIPv4Text(const std::u16string& text)
{
    std::string narrow;
    if (!WstringToAstring(text, narrow))
        return false;
    uint32_t hostOrder = 0;
    return ParseClassicIPv4Address(narrow, hostOrder) && hostOrder != IPV4_BROADCAST;
}
