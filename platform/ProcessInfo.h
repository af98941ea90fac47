#pragma once
#include <cstdint>

uint32_t GetCurrentProcessIdValue();
// The kernel's thread id (gettid).
uint32_t GetCurrentThreadIdValue();

struct LocalTimeValue {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTimeValue GetLocalTimeValue();
