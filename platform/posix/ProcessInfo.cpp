#include "platform/ProcessInfo.h"

#include <ctime>
#include <sys/types.h>
#include <unistd.h>

uint32_t GetCurrentProcessIdValue()
{
    return static_cast<uint32_t>(getpid());
}

uint32_t GetCurrentThreadIdValue()
{
    return static_cast<uint32_t>(gettid());
}

LocalTimeValue GetLocalTimeValue()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local {};
    localtime_r(&seconds, &local);
    LocalTimeValue value {};
    value.year = local.tm_year + 1900;
    value.month = local.tm_mon + 1;
    value.day = local.tm_mday;
    value.hour = local.tm_hour;
    value.minute = local.tm_min;
    value.second = local.tm_sec;
    value.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return value;
}

bool IsOsVersionSupported()
{
    return true;
}
