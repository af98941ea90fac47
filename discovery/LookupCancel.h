#pragma once
// Lets a thread give up the device lookups it makes. While a
// LookupCancelScope lives on a thread, the lookups made on that thread stop
// waiting soon after its flag is set and end as a device that did not
// answer: an OSTRA wait within kLookupCancelPollMs, an SNMP lookup before
// its next attempt. Lookups on threads without a scope wait as before.
#include <atomic>
#include <cstdint>

constexpr uint32_t kLookupCancelPollMs = 100;

class LookupCancelScope {
public:
    explicit LookupCancelScope(const std::atomic<bool>& cancelled);
    ~LookupCancelScope();
    LookupCancelScope(const LookupCancelScope&) = delete;
    LookupCancelScope& operator=(const LookupCancelScope&) = delete;

private:
    const std::atomic<bool>* m_pPrevious;
};

// Whether the calling thread is inside a scope whose flag is set.
bool LookupCancelled();
// Whether the calling thread is inside a scope at all.
bool LookupCancellable();
