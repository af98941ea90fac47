#pragma once
// SNMPv1 GET of one object from one device (net-snmp underneath), and the
// library's process-wide start-up and shut-down.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct snmp_pdu;

constexpr const char* SNMP_OID_PRODUCT_NAME = "1.3.6.1.4.1.52817.1.1.1.1.0";
constexpr const char* SNMP_OID_DEVICE_NAME = "1.3.6.1.4.1.52817.1.1.1.2.0";

// The outcome of one GET.
struct SnmpGetResult {
    std::string objectText;      // dotted name of the first binding; empty until a response was read
    int valueType = 0;           // ASN type of the first binding's value
    std::vector<uint8_t> value;  // the first binding's value bytes
    long errorStatus = 5;        // error-status of the response
};

// Starts the library once for the process (no MIB files, no configuration
// or persistent files). True when it is started.
bool StartSnmp();
// Shuts the library down; a later GET starts it again.
void SnmpCleanup();

// Up to four attempts of about one second, each on its own session. The
// address is dotted IPv4 text, the object a dotted identifier.
std::unique_ptr<SnmpGetResult> SnmpGet(const std::string& address, const std::string& object);

// 0: the value's bytes are in buffer, size = length + 1. -1: no usable
// response. -2: buffer too small, size = length + 1, nothing copied. holder
// keeps the result of the call.
int SnmpGetString(const std::string& address, const std::string& object, char* buffer, std::size_t& size,
                  std::unique_ptr<SnmpGetResult>& holder);

// Fills result from a response PDU: error status, and name and value of
// the first binding. False when the PDU has no binding.
bool ReadSnmpResponse(const snmp_pdu& response, SnmpGetResult& result);

// Dotted text -> sub-identifiers; false for malformed text or more than 128
// sub-identifiers.
bool ParseDottedOid(const std::string& text, std::vector<unsigned long>& oid);
std::string FormatDottedOid(const unsigned long* oid, std::size_t length);
