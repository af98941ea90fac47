/*
 * Tells host names from addresses by their characters alone and resolves names to IPv4 spans.
 * IsHostName splits the text on dots and checks each label with IsLabel. ResolveHostName asks the
 * platform resolver within kHostNameLimit and turns each address it returns into a one-address
 * span.
 */
#include "jobs/TargetNames.h"

#include "platform/HostResolver.h"

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLabel(const std::string& label)
{
    // Refuses a label of 64 or more characters, an empty label (as in "a..b" or a leading dot) and
    // a label such as "-a".
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label)
        if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '-')
            return false;
    return true;
}

}  // namespace

bool IsHostName(const std::string& text)
{
    std::string name = text;
    // Only one trailing dot is removed; "a.." then has an empty last label and fails.
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty() || name.size() > 253)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsLabel(label))
            return false;
        if (dot == std::string::npos)
            return IsLetter(label.front());
        start = dot + 1;
    }
}

bool ResolveHostName(const std::string& name, std::vector<AddressSpan>& spans, std::string& error)
{
    const std::string shown = "host name '" + name + "'";
    const HostLookup lookup = ResolveHostIPv4(name, kHostNameLimit);
    switch (lookup.status) {
    case HostLookupStatus::Found: break;
    case HostLookupStatus::NotFound: error = shown + " does not resolve to an IPv4 address"; return false;
    case HostLookupStatus::TimedOut:
        error = shown + " did not resolve within " + std::to_string(kHostNameLimit.count()) + " s";
        return false;
    default:
        error = shown + " could not be resolved" + (lookup.detail.empty() ? "" : ": " + lookup.detail);
        return false;
    }
    // Every address is checked before any is appended, so a refused name leaves spans unchanged.
    for (uint32_t address : lookup.addresses) {
        const std::string why = UnusableAddressReason(address);
        if (!why.empty()) {
            error = shown + " resolves to " + Ipv4Address(address).ToString() + ", which " + why;
            return false;
        }
    }
    for (uint32_t address : lookup.addresses)
        spans.push_back(AddressSpan {address, address});
    return true;
}
