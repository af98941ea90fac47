/*
 * Checks that a sleep hook receives each requested duration instead of waiting. Once the hook is
 * cleared, a real wait takes over, so the final 1 ms call goes unrecorded.
 */
#include "platform/Sleep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SleepTest, HookReplacesTheWaitUntilCleared)
{
    std::vector<uint32_t> seen;
    SetSleepHookForTesting([&seen](uint32_t ms) { seen.push_back(ms); });
    SleepMilliseconds(60000);  // would hang the test without the hook
    SleepMilliseconds(5);
    SetSleepHookForTesting(nullptr);
    SleepMilliseconds(1);
    EXPECT_EQ(seen, (std::vector<uint32_t> {60000, 5}));
}

}  // namespace
