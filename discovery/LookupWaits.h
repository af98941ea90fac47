#pragma once
// How long the per-device lookups wait. The defaults are the product's;
// tests shorten them. Read on every lookup, so a change applies to the next
// one.
#include <atomic>
#include <cstdint>

struct LookupWaits {
    std::atomic<uint32_t> ostraReplyMs {2000};   // one OSTRA exchange
    std::atomic<uint32_t> snmpAttemptMs {1000};  // one SNMP GET attempt
    std::atomic<int> snmpAttempts {4};           // attempts per SNMP GET
    std::atomic<uint16_t> snmpPort {161};        // agent port of the device

    void Reset()
    {
        ostraReplyMs = 2000;
        snmpAttemptMs = 1000;
        snmpAttempts = 4;
        snmpPort = 161;
    }
};

LookupWaits& GetLookupWaits();
