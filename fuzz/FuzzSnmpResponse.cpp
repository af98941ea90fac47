// SNMPv1 response decoding as a GET sees it: the library's message and PDU
// parsing, then our reading of the first binding.
// The library's configuration header must come before any other of its headers.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/library/snmp_impl.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "discovery/SnmpLookup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSnmp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<u_char> message(data, data + size);
    u_char community[256];
    size_t communityLength = sizeof community;
    long version = -1;
    size_t length = message.size();
    u_char* pduStart = snmp_comstr_parse(message.data(), &length, community, &communityLength, &version);
    if (!pduStart)
        return 0;
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    if (!pdu)
        return 0;
    if (snmp_pdu_parse(pdu, pduStart, &length) == 0) {
        SnmpGetResult result;
        ReadSnmpResponse(*pdu, result);
    }
    snmp_free_pdu(pdu);
    return 0;
}
