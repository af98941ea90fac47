#pragma once
// The search of this system: an SNMPv1 GetRequest broadcast to UDP 161;
// every answer's source address is identified by OSTRA or SNMP
// (DeviceInfoLookup) and handed to the installed callback. One object per
// search; PrinterSearch owns one together with what it found.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "discovery/DeviceSearchOperation.h"

class PrinterSearchOperation : public DeviceSearchOperation {
public:
    PrinterSearchOperation();

    int HandleReply(const uint8_t* datagram, const char* address, int length) override;
    int BuildRequest(uint8_t* buffer, int capacity) override;

    int AnalyseSearchResult(const uint8_t* datagram, const char* address, int length);

    // Limit of each HTTP request that identifying a found device makes.
    uint32_t m_nIdentifyHttpLimitMs = 10000;

protected:
    void OnPassStarted() override;
    // An SNMP response from a sender not yet looked up in this pass.
    bool IsAnswer(const uint8_t* datagram, const char* address, int length) override;

private:
    std::set<std::string> m_passSenders;  // receiving thread of the pass only
};

// Whether the bytes are an SNMP message (v1 or v2c) carrying a response PDU.
bool IsSnmpResponse(const uint8_t* datagram, int length);

// The broadcast request: SNMPv1 GetRequest, request-id 2, one binding of
// the product-name object with a NULL value, for the given community.
std::vector<uint8_t> BuildSnmpGetRequest(const std::string& community);
