#include "discovery/DeviceInfo.h"

#include <algorithm>
#include <cstring>

void CopyToInfoField(char16_t (&field)[DEVICE_INFO_FIELD_SIZE], const std::u16string& text)
{
    std::size_t n = std::min(text.size(), DEVICE_INFO_FIELD_SIZE - 1);
    std::memcpy(field, text.data(), n * sizeof(char16_t));
    field[n] = u'\0';
}

std::u16string InfoFieldText(const char16_t (&field)[DEVICE_INFO_FIELD_SIZE])
{
    std::size_t n = 0;
    while (n < DEVICE_INFO_FIELD_SIZE && field[n])
        ++n;
    return std::u16string(field, n);
}
