/*
 * Reports the process and thread IDs and the local wall-clock time, broken into calendar fields.
 */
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
    // tm_year counts from 1900 and tm_mon from 0; 999999999 ns gives 999 ms.
    return LocalTimeValue {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour,        local.tm_min,     local.tm_sec,
                           static_cast<int>(now.tv_nsec / 1000000)};
}
