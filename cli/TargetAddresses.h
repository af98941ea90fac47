#pragma once
// Device addresses as people give them: single dotted addresses, CIDR ranges
// (10.0.0.0/28) and files of them, one a line.
#include <cstdint>
#include <string>
#include <vector>

// The most addresses one range may name.
constexpr uint32_t kMaxRangeAddresses = 4096;

// The address as a host-order number; false unless text is IsDottedIPv4.
bool ParseAddressNumber(const std::string& text, uint32_t& value);
std::string AddressFromNumber(uint32_t value);

// Why an address cannot be a device ("" when it can): 0.0.0.0/8 (this
// host), multicast (224.0.0.0/4), reserved (240.0.0.0/4) and the broadcast
// address 255.255.255.255.
std::string UnusableAddressReason(uint32_t value);

// One command-line target: an address or a CIDR range. Appends the
// addresses to out. A range leaves out its network and broadcast addresses
// for prefixes up to /30; /31 and /32 keep both. False with a message.
bool ExpandTarget(const std::string& text, std::vector<std::string>& out, std::string& error);

// The text of a targets file: one address or range a line, blank lines and
// '#' comments (whole line or after the target) ignored. Errors name the line.
bool ParseTargetsText(const std::string& text, std::vector<std::string>& out, std::string& error);

// True when a comes before b in numeric address order (10.0.0.2 before
// 10.0.0.10); texts that are not addresses sort after, as text.
bool AddressLess(const std::string& a, const std::string& b);
bool AddressLess16(const std::u16string& a, const std::u16string& b);
