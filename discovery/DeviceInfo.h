#pragma once
// The raw result of identifying one address: three fixed UTF-16 fields.
#include <cstddef>
#include <string>

constexpr std::size_t DEVICE_INFO_FIELD_SIZE = 260;  // units, terminating zero included

struct DeviceInfo {
    char16_t deviceName[DEVICE_INFO_FIELD_SIZE];
    char16_t productName[DEVICE_INFO_FIELD_SIZE];
    char16_t address[DEVICE_INFO_FIELD_SIZE];
};

// Copies at most 259 units of text and a terminating zero into field.
void CopyToInfoField(char16_t (&field)[DEVICE_INFO_FIELD_SIZE], const std::u16string& text);
// The field's text up to its first zero.
std::u16string InfoFieldText(const char16_t (&field)[DEVICE_INFO_FIELD_SIZE]);
