#pragma once
#include <cstdint>
#include <functional>

// Every protocol wait goes through here, so tests can shorten the waits
// with one hook instead of patching each caller.
void SleepMilliseconds(uint32_t milliseconds);

using SleepHook = std::function<void(uint32_t milliseconds)>;
// Installs a replacement for the real sleep; an empty hook restores it.
void SetSleepHookForTesting(SleepHook hook);
