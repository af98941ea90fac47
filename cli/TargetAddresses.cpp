/*
 * Converts between dotted IPv4 text and host-order numbers and expands command-line targets into
 * lists of device addresses. ExpandTarget checks a single address or a CIDR range, dropping
 * addresses UnusableAddressReason rejects. ParseTargetsText applies ExpandTarget line by line.
 * AddressLess and AddressLess16 give the numeric order used to sort results.
 */
#include "cli/TargetAddresses.h"

#include "discovery/AddressText.h"

bool ParseAddressNumber(const std::string& text, uint32_t& value)
{
    if (!IsDottedIPv4(text))
        return false;
    value = 0;
    uint32_t octet = 0;
    for (char c : text) {
        if (c == '.') {
            value = (value << 8) | octet;
            octet = 0;
        } else {
            octet = octet * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    value = (value << 8) | octet;
    return true;
}

std::string AddressFromNumber(uint32_t value)
{
    return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
        std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

std::string UnusableAddressReason(uint32_t value)
{
    if (value == 0xFFFFFFFFu)
        return "is the broadcast address";
    if ((value >> 24) == 0)
        return "is not a device address (0.0.0.0/8 means this host)";
    if ((value >> 28) == 0xE)
        return "is a multicast address";
    if ((value >> 28) == 0xF)
        return "is a reserved address";
    return "";
}

bool ExpandTarget(const std::string& text, std::vector<std::string>& out, std::string& error)
{
    const auto slash = text.find('/');
    const std::string addressText = text.substr(0, slash);
    uint32_t base = 0;
    if (!ParseAddressNumber(addressText, base)) {
        error = "'" + text + "' is not a dotted IPv4 address" + (slash == std::string::npos ? "" : " range");
        return false;
    }
    if (slash == std::string::npos) {
        const std::string why = UnusableAddressReason(base);
        if (!why.empty()) {
            error = text + " " + why;
            return false;
        }
        out.push_back(text);
        return true;
    }
    const std::string prefixText = text.substr(slash + 1);
    // One or two digits with no leading zero, so "", "08" and "033" are rejected, and stoi only
    // ever sees 0–99.
    bool digits = !prefixText.empty() && prefixText.size() <= 2 && (prefixText.size() == 1 || prefixText[0] != '0');
    for (char c : prefixText)
        digits = digits && c >= '0' && c <= '9';
    const int prefix = digits ? std::stoi(prefixText) : -1;
    if (prefix < 0 || prefix > 32) {
        error = "'" + text + "': the prefix length must be a number from 0 to 32";
        return false;
    }
    // 64-bit so that /0 yields 2^32 without overflow; /28 gives 16.
    const uint64_t size = uint64_t {1} << (32 - prefix);
    // A /20 is exactly 4096 addresses; /19 and wider are refused.
    if (size > kMaxRangeAddresses) {
        error = "'" + text + "' names " + std::to_string(size) + " addresses; at most " +
            std::to_string(kMaxRangeAddresses) + " (a /20) are allowed in one range";
        return false;
    }
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    if ((base & mask) != base) {
        error = "'" + text + "' has host bits set; the range starts at " + AddressFromNumber(base & mask) + "/" +
            prefixText;
        return false;
    }
    uint64_t first = base;
    uint64_t last = base + size - 1;
    if (prefix <= 30) {
        ++first;  // the network address
        --last;   // the broadcast address
    }
    std::size_t added = 0;
    for (uint64_t v = first; v <= last; ++v) {
        const uint32_t value = static_cast<uint32_t>(v);
        // Inside a range, unusable addresses are skipped quietly, whereas a single one is an
        // error.
        if (!UnusableAddressReason(value).empty())
            continue;
        out.push_back(AddressFromNumber(value));
        ++added;
    }
    if (added == 0) {
        error = "'" + text + "' holds no device address";
        return false;
    }
    return true;
}

bool ParseTargetsText(const std::string& text, std::vector<std::string>& out, std::string& error)
{
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    const std::string blanks = " \t\r";
    // Using <= parses a last line that has no newline. A trailing newline only adds an empty line,
    // which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        const auto first = line.find_first_not_of(blanks);
        if (first != std::string::npos) {
            const auto last = line.find_last_not_of(blanks);
            const std::string target = line.substr(first, last - first + 1);
            std::string why;
            // The first bad line stops parsing; addresses from earlier lines stay appended to out.
            if (!ExpandTarget(target, out, why)) {
                error = "line " + std::to_string(lineNumber) + ": " + why;
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

bool AddressLess(const std::string& a, const std::string& b)
{
    uint32_t x = 0;
    uint32_t y = 0;
    const bool ax = ParseAddressNumber(a, x);
    const bool by = ParseAddressNumber(b, y);
    // Two addresses compare numerically. If only one parses, it sorts first. If neither parses,
    // they compare as text.
    if (ax && by)
        return x < y;
    if (ax != by)
        return ax;
    return a < b;
}

bool AddressLess16(const std::u16string& a, const std::u16string& b)
{
    std::string x(a.begin(), a.end());
    std::string y(b.begin(), b.end());
    // Any unit above 0x7F makes the pair compare as UTF-16 text. Otherwise the narrowed copies are
    // exact and go to AddressLess.
    for (char16_t c : a)
        if (c > 0x7F)
            return a < b;
    for (char16_t c : b)
        if (c > 0x7F)
            return a < b;
    return AddressLess(x, y);
}
