#pragma once
// Host names to IPv4 addresses through the system's resolver (the hosts
// file, DNS, whatever the system is set up to ask), bounded in time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class HostLookupStatus {
    Found,     // addresses holds one or more
    NotFound,  // the name is unknown or has no IPv4 address
    TimedOut,  // no answer within the limit
    Failed,    // the resolver could not tell (detail says why)
};

struct HostLookup {
    HostLookupStatus status = HostLookupStatus::Failed;
    std::vector<uint32_t> addresses;  // host order, ascending, each once
    std::string detail;               // the resolver's words, when it failed
};

// Every IPv4 address of name, or why there is none; gives up after limit
// (the lookup then ends on its own, unwatched).
HostLookup ResolveHostIPv4(const std::string& name, std::chrono::milliseconds limit);

// The blocking lookup ResolveHostIPv4 bounds. Tests install one that asks
// no resolver; an empty hook restores the system's.
using HostLookupHook = std::function<HostLookup(const std::string& name)>;
void SetHostLookupHookForTesting(HostLookupHook hook);
