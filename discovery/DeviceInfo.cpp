#include "discovery/DeviceInfo.h"

std::u16string LimitNameUnits(std::u16string text)
{
    if (text.size() <= kMaxNameUnits)
        return text;
    std::size_t length = kMaxNameUnits;
    const char16_t last = text[length - 1];
    if (last >= 0xD800 && last <= 0xDBFF)
        --length;  // the high half of a pair whose low half is cut off
    text.resize(length);
    return text;
}
