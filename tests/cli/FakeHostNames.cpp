/*
 * Registers a googletest global environment that, for the whole test program, sends every host
 * lookup to a hook answering a fixed set of names. The hook is installed in SetUp and removed in
 * TearDown, and each call to it bumps a shared counter that FakeHostLookups reads.
 */
#include "FakeHostNames.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/HostResolver.h"

namespace {

// Atomic, so the hook's increments and FakeHostLookups' reads do not race if lookups run on other
// threads.
std::atomic<int> g_lookups {0};

class FakeHostNames : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetHostLookupHookForTesting([](const std::string& name) {
            // Counted before the name is matched, so unknown and timed-out names count as well.
            ++g_lookups;
            HostLookup lookup;
            lookup.status = HostLookupStatus::Found;
            if (name == "printer.lab")
                lookup.addresses = {0x0A000007};
            else if (name == "two.lab")
                lookup.addresses = {0x0A000109, 0x0A000102};
            else if (name == "slow.lab")
                lookup.status = HostLookupStatus::TimedOut;
            else
                lookup.status = HostLookupStatus::NotFound;
            return lookup;
        });
    }
    void TearDown() override { SetHostLookupHookForTesting(nullptr); }
};

// Registered during static initialisation, so it is in place before any test runs; googletest owns
// the environment object.
const auto* const kFakeHostNames = ::testing::AddGlobalTestEnvironment(new FakeHostNames);

}  // namespace

int FakeHostLookups()
{
    return g_lookups;
}
