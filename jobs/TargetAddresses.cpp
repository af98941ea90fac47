/*
 * Turns typed targets, targets files and exclusion files into address spans or expanded address
 * strings, under per-range and per-run limits. Every entry point goes through CheckThenResolve,
 * which checks the form of every text with one TargetStep and only then resolves each with
 * another, so a typing error is reported before any host name is looked up. Addresses and CIDR
 * ranges go through ParseCidr, then ParseTarget for targets (which refuses unusable addresses and
 * oversize ranges) or ParseBlock for exclusions (whole blocks of any size). Host names go to
 * ResolveHostName. Totals are counted with CountDistinctAddresses, so overlapping inputs count
 * once, and the count is made before anything is appended to the caller's output.
 */
#include "jobs/TargetAddresses.h"

#include <algorithm>
#include <functional>

#include "foundation/Ipv4Address.h"
#include "foundation/TerminalText.h"
#include "jobs/TargetNames.h"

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

// The message names text only after it has parsed as an address, so an unparseable cell is never
// echoed.
std::string DeviceAddressProblem(const std::string& text)
{
    const std::optional<Ipv4Address> address = Ipv4Address::Parse(text);
    if (!address)
        return "address is not a dotted IPv4 address";
    const std::string why = UnusableAddressReason(address->Value());
    return why.empty() ? "" : "address " + text + " " + why;
}

namespace {

// A target as the user gave it, for a message: a line of a file may hold
// any bytes, and the message goes to a terminal.
std::string Quoted(const std::string& text)
{
    return "'" + TerminalSafe(text) + "'";
}

bool ParsePrefix(const std::string& text, int& prefix)
{
    // Accepts one or two digits with no leading zero unless the zero stands alone: "0" and "24"
    // pass, while "08", "" and "123" give -1. "33" parses to 33 and is then refused by the range
    // check. stoi is reached only when every character is a digit, so it cannot throw.
    bool digits = !text.empty() && text.size() <= 2 && (text.size() == 1 || text[0] != '0');
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    prefix = digits ? std::stoi(text) : -1;
    return prefix >= 0 && prefix <= 32;
}

uint32_t PrefixMask(int prefix)
{
    // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++;
    // for 24 the mask is 0xFFFFFF00.
    return prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
}

// False with a message naming where the range (or subnet) starts when the
// base of the CIDR text has host bits set.
bool CheckNoHostBits(const std::string& text, uint32_t base, int prefix, const char* what, std::string& error)
{
    const uint32_t start = base & PrefixMask(prefix);
    if (start == base)
        return true;
    error = Quoted(text) + " has host bits set; the " + what + " starts at " + Ipv4Address(start).ToString() + "/" +
        std::to_string(prefix);
    return false;
}

// The spans of addresses already chosen, one each, for the run's total.
void AddSpansOf(const std::vector<std::string>& addresses, std::vector<AddressSpan>& spans)
{
    for (const std::string& a : addresses) {
        // Strings in out that do not parse are left out of the count.
        if (const std::optional<Ipv4Address> address = Ipv4Address::Parse(a))
            spans.push_back(AddressSpan {address->Value(), address->Value()});
    }
}

// The base address of text and its prefix length (-1 for a lone address);
// false with a message when either is malformed.
bool ParseCidr(const std::string& text, uint32_t& base, int& prefix, std::string& error)
{
    const auto slash = text.find('/');
    // With no slash, find returns npos and substr takes the whole text.
    const std::optional<Ipv4Address> address = Ipv4Address::Parse(std::string_view(text).substr(0, slash));
    if (!address) {
        // The word "range" is added only when a slash was present.
        error = Quoted(text) + " is not a dotted IPv4 address" + (slash == std::string::npos ? "" : " range");
        return false;
    }
    base = address->Value();
    prefix = -1;
    if (slash != std::string::npos && !ParsePrefix(text.substr(slash + 1), prefix)) {
        error = Quoted(text) + ": the prefix length must be a number from 0 to 32";
        return false;
    }
    return true;
}

// Checks the total of spans together with what out holds, then expands.
bool AppendWithinTotal(const std::vector<AddressSpan>& spans, std::vector<std::string>& out, std::string& error)
{
    std::vector<AddressSpan> all = spans;
    // The addresses already in out join the new spans, so an address typed again across calls is
    // counted once.
    AddSpansOf(out, all);
    if (!CheckRunTotal(CountDistinctAddresses(all), error))
        return false;
    // Nothing is appended unless the whole total fits, so a failure leaves out as it was.
    for (const AddressSpan& span : spans)
        AppendSpan(span, out);
    return true;
}

}  // namespace

bool ParseTarget(const std::string& text, AddressSpan& span, std::string& error, uint32_t maxRange)
{
    uint32_t base = 0;
    int prefix = -1;
    if (!ParseCidr(text, base, prefix, error))
        return false;
    // A lone address is refused only for its own reason; it needs no size or host-bit check.
    if (prefix < 0) {
        const std::string why = UnusableAddressReason(base);
        if (!why.empty()) {
            error = text + " " + why;
            return false;
        }
        span = AddressSpan {base, base};
        return true;
    }
    // Computed in 64 bits so that a /0 (2^32) does not overflow; since maxRange is 32-bit, a /0 is
    // always refused here.
    const uint64_t size = uint64_t {1} << (32 - prefix);
    if (size > maxRange) {
        // widest is the shortest prefix whose block fits. For maxRange 4096 the loop stops at 20,
        // as a /20 names 4096 addresses and a /19 names 8192.
        int widest = 32;
        while (widest > 0 && (uint64_t {1} << (33 - widest)) <= maxRange)
            --widest;
        error = Quoted(text) + " names " + std::to_string(size) + " addresses; at most " + std::to_string(maxRange) +
            " (a /" + std::to_string(widest) + ") are allowed in one range";
        return false;
    }
    if (!CheckNoHostBits(text, base, prefix, "range", error))
        return false;
    // A range of at most a /8 lies wholly inside or wholly outside each
    // refused block (/8 and /4 blocks), so its base speaks for all of it.
    if (!UnusableAddressReason(base).empty()) {
        error = Quoted(text) + " holds no device address";
        return false;
    }
    // The sum is done in 64 bits and narrowed back, which is exact because the block lies inside
    // the 32-bit space.
    const uint32_t last = static_cast<uint32_t>(base + size - 1);
    span = prefix <= 30 ? AddressSpan {base + 1, last - 1} : AddressSpan {base, last};
    return true;
}

bool CheckTargetForm(const std::string& text, std::string& error, uint32_t maxRange)
{
    AddressSpan span;
    // IsHostName requires the last label to start with a letter, so every dotted address falls
    // through to ParseTarget.
    return IsHostName(text) || ParseTarget(text, span, error, maxRange);
}

bool ResolveTarget(const std::string& text, std::vector<AddressSpan>& spans, std::string& error, uint32_t maxRange)
{
    if (IsHostName(text))
        return ResolveHostName(text, spans, error);
    AddressSpan span;
    if (!ParseTarget(text, span, error, maxRange))
        return false;
    spans.push_back(span);
    return true;
}

namespace {

// An address, or a CIDR range as its whole block.
bool ParseBlock(const std::string& text, AddressSpan& span, std::string& error)
{
    uint32_t base = 0;
    int prefix = -1;
    if (!ParseCidr(text, base, prefix, error))
        return false;
    // Unlike ParseTarget, this refuses neither an unusable address nor a block for its size.
    if (prefix < 0) {
        span = AddressSpan {base, base};
        return true;
    }
    if (!CheckNoHostBits(text, base, prefix, "range", error))
        return false;
    span = AddressSpan {base, base | ~PrefixMask(prefix)};
    return true;
}

}  // namespace

bool CheckExclusionForm(const std::string& text, std::string& error)
{
    AddressSpan span;
    return IsHostName(text) || ParseBlock(text, span, error);
}

bool ResolveExclusion(const std::string& text, std::vector<AddressSpan>& spans, std::string& error)
{
    if (IsHostName(text))
        return ResolveHostName(text, spans, error);
    AddressSpan span;
    if (!ParseBlock(text, span, error))
        return false;
    spans.push_back(span);
    return true;
}

bool ParseSubnetBroadcast(const std::string& text, uint32_t& broadcast, std::string& error)
{
    const auto slash = text.find('/');
    const std::optional<Ipv4Address> baseAddress = Ipv4Address::Parse(std::string_view(text).substr(0, slash));
    if (!baseAddress) {
        error = Quoted(text) + " is neither a subnet (e.g. 10.1.2.0/24) nor its broadcast address (e.g. 10.1.2.255)";
        return false;
    }
    const uint32_t base = baseAddress->Value();
    if (slash == std::string::npos) {
        if ((base & 3u) != 3u) {
            error = Quoted(text) + " is the broadcast address of no subnet (its two lowest bits are not both set); " +
                "give the subnet instead, e.g. " + Ipv4Address(base & 0xFFFFFF00u).ToString() + "/24";
            return false;
        }
        broadcast = base;
    } else {
        const std::string prefixText = text.substr(slash + 1);
        int prefix = 0;
        if (!ParsePrefix(prefixText, prefix)) {
            error = Quoted(text) + ": the prefix length must be a number from 0 to 32";
            return false;
        }
        // ParsePrefix has already bounded prefix to 0..32.
        if (prefix > 30) {
            error = Quoted(text) + " has no broadcast address (a /31 or /32 has none)";
            return false;
        }
        if (!CheckNoHostBits(text, base, prefix, "subnet", error))
            return false;
        broadcast = base | ~PrefixMask(prefix);
    }
    if (broadcast == 0xFFFFFFFFu) {
        error = Quoted(text) + ": 255.255.255.255 is always sent to; name a subnet";
        return false;
    }
    const std::string why = UnusableAddressReason(broadcast);
    if (!why.empty()) {
        error = Quoted(text) + ": " + Ipv4Address(broadcast).ToString() + " " + why;
        return false;
    }
    return true;
}

void AppendSpan(const AddressSpan& span, std::vector<std::string>& out)
{
    for (uint64_t v = span.first; v <= span.last; ++v)
        out.push_back(Ipv4Address(static_cast<uint32_t>(v)).ToString());
}

uint64_t CountDistinctAddresses(std::vector<AddressSpan> spans)
{
    // spans is taken by value, so sorting here leaves the caller's order alone.
    std::sort(spans.begin(), spans.end(), [](const AddressSpan& a, const AddressSpan& b) { return a.first < b.first; });
    uint64_t total = 0;
    bool open = false;
    uint64_t first = 0;
    uint64_t last = 0;
    for (const AddressSpan& s : spans) {
        // last is 64-bit, so last + 1 cannot wrap, and adjacent spans merge as well as overlapping
        // ones. Example: 1-5, 3-9 and 11-11 give 1-9 (9 addresses) plus 11 (1 address), a total of
        // 10.
        if (open && s.first <= last + 1) {
            last = std::max<uint64_t>(last, s.last);
            continue;
        }
        if (open)
            total += last - first + 1;
        first = s.first;
        last = s.last;
        open = true;
    }
    // The span still open after the loop is added here; an empty list gives 0.
    return open ? total + (last - first + 1) : total;
}

bool CheckRunTotal(uint64_t total, std::string& error)
{
    if (total <= kMaxRunAddresses)
        return true;
    error = "too many addresses: " + std::to_string(total) + " in all, at most " + std::to_string(kMaxRunAddresses) +
        " per run";
    return false;
}

namespace {

// Checks whether one target is in form, or resolves it into spans.
using TargetStep = std::function<bool(const std::string& text, std::vector<AddressSpan>& spans, std::string& error)>;

TargetStep TargetForm(uint32_t maxRange)
{
    // Form steps ignore spans, so the first pass of CheckThenResolve appends nothing.
    return [maxRange](const std::string& text, std::vector<AddressSpan>&, std::string& error) {
        return CheckTargetForm(text, error, maxRange);
    };
}

TargetStep TargetResolution(uint32_t maxRange)
{
    return [maxRange](const std::string& text, std::vector<AddressSpan>& spans, std::string& error) {
        return ResolveTarget(text, spans, error, maxRange);
    };
}

TargetStep ExclusionForm()
{
    return [](const std::string& text, std::vector<AddressSpan>&, std::string& error) {
        return CheckExclusionForm(text, error);
    };
}

TargetStep ExclusionResolution()
{
    return [](const std::string& text, std::vector<AddressSpan>& spans, std::string& error) {
        return ResolveExclusion(text, spans, error);
    };
}

// Every text's form first, so that a typing error is found before any name
// is looked up; then each resolved into spans. prefix goes before the
// message of texts[i] ("line 3: ").
bool CheckThenResolve(const std::vector<std::string>& texts, const std::vector<std::string>& prefixes,
                      const TargetStep& form, const TargetStep& resolve, std::vector<AddressSpan>& spans,
                      std::string& error)
{
    // The form step runs over every text before the resolve step runs over any, and the first
    // failing text stops both passes.
    for (const TargetStep* step : {&form, &resolve}) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!(*step)(texts[i], spans, error)) {
                // Typed targets pass no prefixes, so their messages carry none.
                error = (i < prefixes.size() ? prefixes[i] : "") + error;
                return false;
            }
        }
    }
    return true;
}

// The targets of a file, one a line, into spans; errors name the line.
bool ParseLines(const std::string& text, const TargetStep& form, const TargetStep& resolve,
                std::vector<AddressSpan>& spans, std::string& error)
{
    std::vector<std::string> targets;
    std::vector<std::string> lines;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    const std::string blanks = " \t\r";
    // Using <= reads a last line that has no newline. Text ending in a newline yields a final
    // empty line, which is skipped as blank, and empty text yields a single blank line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        // A UTF-8 byte order mark at the very start is dropped so the first target parses.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        // Carriage returns count as blanks, so a file with CRLF line ends reads the same.
        const auto first = line.find_first_not_of(blanks);
        if (first != std::string::npos) {
            const auto last = line.find_last_not_of(blanks);
            targets.push_back(line.substr(first, last - first + 1));
            // lineNumber also counts blank and comment lines, so the number in the message matches
            // the file.
            lines.push_back("line " + std::to_string(lineNumber) + ": ");
        }
        start = end + 1;
    }
    return CheckThenResolve(targets, lines, form, resolve, spans, error);
}

}  // namespace

bool ExpandTarget(const std::string& text, std::vector<std::string>& out, std::string& error)
{
    return ExpandTargets({text}, out, error);
}

bool ExpandTargets(const std::vector<std::string>& texts, std::vector<std::string>& out, std::string& error)
{
    std::vector<AddressSpan> spans;
    // Spans are collected first and only expanded by AppendWithinTotal, so nothing is expanded
    // unless every text is valid and the run total fits.
    return CheckThenResolve(texts, {}, TargetForm(kMaxRangeAddresses), TargetResolution(kMaxRangeAddresses), spans,
                            error) &&
        AppendWithinTotal(spans, out, error);
}

bool ParseTargetsText(const std::string& text, std::vector<std::string>& out, std::string& error)
{
    std::vector<AddressSpan> spans;
    return ParseLines(text, TargetForm(kMaxRangeAddresses), TargetResolution(kMaxRangeAddresses), spans, error) &&
        AppendWithinTotal(spans, out, error);
}

bool CheckSpanTotal(const std::vector<AddressSpan>& spans, uint32_t maxTotal, std::string& error)
{
    const uint64_t total = CountDistinctAddresses(spans);
    // The count is made from spans without expanding them, so a sweep of up to maxTotal addresses
    // builds no list.
    if (total <= maxTotal)
        return true;
    error =
        "too many addresses: " + std::to_string(total) + " in all, at most " + std::to_string(maxTotal) + " per search";
    return false;
}

bool ParseTargetsTextSpans(const std::string& text, std::vector<AddressSpan>& spans, std::string& error,
                           uint32_t maxTotal)
{
    // maxTotal serves as both the limit on one range and the limit on the distinct total.
    return ParseLines(text, TargetForm(maxTotal), TargetResolution(maxTotal), spans, error) &&
        CheckSpanTotal(spans, maxTotal, error);
}

bool ParseTargetSpans(const std::vector<std::string>& texts, std::vector<AddressSpan>& spans, std::string& error,
                      uint32_t maxTotal)
{
    return CheckThenResolve(texts, {}, TargetForm(maxTotal), TargetResolution(maxTotal), spans, error) &&
        CheckSpanTotal(spans, maxTotal, error);
}

bool ParseExclusionsText(const std::string& text, std::vector<AddressSpan>& spans, std::string& error)
{
    // No total is checked for exclusions.
    return ParseLines(text, ExclusionForm(), ExclusionResolution(), spans, error);
}
