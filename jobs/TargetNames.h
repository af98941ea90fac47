#pragma once
// Host names among the targets: told from addresses by their form, and
// resolved through the system's resolver to every IPv4 address they have.
#include <chrono>
#include <string>
#include <vector>

#include "jobs/TargetAddresses.h"

// How long the resolver may take over one name.
constexpr std::chrono::seconds kHostNameLimit {10};

// True for a host name: labels of letters, digits and hyphens (a hyphen
// neither first nor last), at most 63 characters each, joined by dots, at
// most 253 characters with one final dot allowed. The last label begins
// with a letter, so no form of an address that a resolver would read as
// one (10.0.0.1, 0x0a000001, 012.1) is a name.
bool IsHostName(const std::string& text);

// Every address of name, one span each, appended to spans; false with a
// message that names the name when it does not resolve in time, or when
// one of its addresses cannot be a device.
bool ResolveHostName(const std::string& name, std::vector<AddressSpan>& spans, std::string& error);
