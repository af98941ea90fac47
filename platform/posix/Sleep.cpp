/*
 * Sleeps for a number of milliseconds, unless a hook set for testing is installed, in which case
 * the hook is called instead.
 */
#include "platform/Sleep.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex g_hookLock;
std::shared_ptr<const SleepHook> g_hook;

}  // namespace

void SleepMilliseconds(uint32_t milliseconds)
{
    std::shared_ptr<const SleepHook> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        // The hook is copied under the lock and called outside it, so a hook replaced meanwhile
        // stays alive until its call returns.
        hook = g_hook;
    }
    if (hook) {
        (*hook)(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleepHookForTesting(SleepHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (hook)
        g_hook = std::make_shared<const SleepHook>(std::move(hook));
    else
        g_hook.reset();
}
