/*
 * Builds the SNMPv1 GetRequest that BuildRequest hands to the base operation, admits replies that
 * are SNMP responses from senders not yet seen in the pass, and identifies each admitted sender
 * from its address through GetDeviceInfo. The request and the reply check rest on a small BER
 * writer and reader, with lengths, tags and object identifiers handled by hand. OnPassStarted
 * empties the sender set, and IsAnswer then admits each sender once until the next such call.
 * HandleReply runs AnalyseSearchResult, which reports a found or unidentified device to the
 * installed callback.
 */
#include "discovery/PrinterSearchOperation.h"

#include <cstring>

#include "discovery/DeviceInfoLookup.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Encoding.h"
#include "foundation/Ipv4Address.h"
#include "foundation/Settings.h"
#include "platform/HttpRequest.h"

namespace {

// BER definite length: a value below 0x80 takes one byte; otherwise comes 0x80 plus the count of
// length bytes, then those bytes big-endian. For 300 (0x012C) this appends 0x82 0x01 0x2C.
void AppendLength(std::vector<uint8_t>& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    uint8_t bytes[sizeof(std::size_t)];
    int n = 0;
    // Collects the bytes least significant first; the loop below writes them back in reverse.
    for (std::size_t v = length; v; v >>= 8)
        bytes[n++] = static_cast<uint8_t>(v);
    out.push_back(static_cast<uint8_t>(0x80 | n));
    while (n)
        out.push_back(bytes[--n]);
}

std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> out {tag};
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> EncodeOid(const std::vector<unsigned long>& arcs)
{
    std::vector<uint8_t> content;
    if (arcs.size() >= 2) {
        std::vector<unsigned long> sub {arcs[0] * 40 + arcs[1]};
        sub.insert(sub.end(), arcs.begin() + 2, arcs.end());
        for (unsigned long v : sub) {
            // Ten 7-bit groups cover 70 bits, enough for a 64-bit value.
            uint8_t groups[10];
            int n = 0;
            do {
                groups[n++] = static_cast<uint8_t>(v & 0x7F);
                v >>= 7;
            } while (v);
            while (n > 1)
                content.push_back(static_cast<uint8_t>(0x80 | groups[--n]));
            content.push_back(groups[0]);
        }
    }
    return Tlv(0x06, content);
}

// One BER element at data[pos]: its tag and the span of its content.
bool ReadBer(const uint8_t* data, std::size_t size, std::size_t& pos, uint8_t& tag, std::size_t& contentStart,
             std::size_t& contentLength)
{
    // At least the tag and the first length byte must be present. On any failure pos is left where
    // it was.
    if (pos + 2 > size)
        return false;
    tag = data[pos];
    std::size_t at = pos + 1;
    std::size_t length = data[at++];
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        // A zero count (the indefinite form) and lengths of more than four bytes are refused.
        if (bytes == 0 || bytes > 4 || at + bytes > size)
            return false;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | data[at++];
    }
    // Compared as a difference so that a huge length cannot wrap at + length; at never exceeds
    // size here.
    if (length > size - at)
        return false;
    contentStart = at;
    contentLength = length;
    pos = at + length;
    return true;
}

}  // namespace

bool IsSnmpResponse(const uint8_t* datagram, int length)
{
    if (!datagram || length <= 0)
        return false;
    const std::size_t size = static_cast<std::size_t>(length);
    std::size_t pos = 0, start = 0, content = 0;
    uint8_t tag = 0;
    // The message must be a SEQUENCE. The fields after it are read against the sequence's own end,
    // so none of them can reach into trailing bytes.
    if (!ReadBer(datagram, size, pos, tag, start, content) || tag != 0x30)
        return false;
    const std::size_t end = start + content;
    pos = start;
    std::size_t versionStart = 0, versionLength = 0;
    // The version must be a one-byte INTEGER of 0 (v1) or 1 (v2c).
    if (!ReadBer(datagram, end, pos, tag, versionStart, versionLength) || tag != 0x02 || versionLength != 1 ||
        datagram[versionStart] > 1)
        return false;
    // The community string is skipped, whatever it holds.
    if (!ReadBer(datagram, end, pos, tag, start, content) || tag != 0x04)
        return false;
    // GetResponse (0xA2); nothing else answers a GetRequest.
    return ReadBer(datagram, end, pos, tag, start, content) && tag == 0xA2;
}

std::vector<uint8_t> BuildSnmpGetRequest(const std::string& community)
{
    std::vector<unsigned long> arcs;
    ParseDottedOid(SNMP_OID_PRODUCT_NAME, arcs);
    // Layout: SEQUENCE { version 0, community OCTET STRING, GetRequest 0xA0 { request-id 2,
    // error-status 0, error-index 0, SEQUENCE { SEQUENCE { OID, NULL } } } }; integer0 serves as
    // version, error-status and error-index alike.
    const std::vector<uint8_t> integer0 {0x02, 0x01, 0x00};
    const std::vector<uint8_t> requestId {0x02, 0x01, 0x02};
    const std::vector<uint8_t> null {0x05, 0x00};
    std::vector<uint8_t> binding = Tlv(0x30, Concat({EncodeOid(arcs), null}));
    std::vector<uint8_t> pdu = Tlv(0xA0, Concat({requestId, integer0, integer0, Tlv(0x30, binding)}));
    std::vector<uint8_t> communityTlv = Tlv(0x04, std::vector<uint8_t>(community.begin(), community.end()));
    return Tlv(0x30, Concat({integer0, communityTlv, pdu}));
}

PrinterSearchOperation::PrinterSearchOperation()
{
    m_nPassPauseMs = 0;
}

int PrinterSearchOperation::HandleReply(const uint8_t* datagram, const char* address, int length)
{
    // A device that answers slowly must not hold the search.
    ScopedHttpRequestLimit limit(m_nIdentifyHttpLimitMs);
    // The limit object stays in scope for the whole lookup, so it covers every HTTP request that
    // identifying this sender makes.
    return AnalyseSearchResult(datagram, address, length);
}

void PrinterSearchOperation::OnPassStarted()
{
    // Each pass looks every sender up again, once.
    m_passSenders.clear();
}

// The SNMP check comes before the insertion, so a stray datagram does not use up its sender's one
// place in the pass.
bool PrinterSearchOperation::IsAnswer(const uint8_t* datagram, const char* address, int length)
{
    // Anything else reaching the port (or the same sender again) would start
    // another lookup and keep the search from ever seeing silence.
    return address && IsSnmpResponse(datagram, length) && m_passSenders.insert(address).second;
}

int PrinterSearchOperation::BuildRequest(uint8_t* buffer, int capacity)
{
    // Returns the request's length whether or not it fits, so a call with a null or small buffer
    // learns the size needed. The buffer is written only when the request fits, and then it is
    // zero-filled over its full capacity.
    const std::vector<uint8_t> request = BuildSnmpGetRequest(DebugSettings.snmpCommunity);
    const int length = static_cast<int>(request.size());
    if (buffer && capacity >= length) {
        std::memset(buffer, 0, static_cast<std::size_t>(capacity));
        std::memcpy(buffer, request.data(), request.size());
    }
    return length;
}

// The datagram and its length go unused: a device is identified from its address alone. Returns 1
// when a device was handed to the callback as found, and 0 otherwise, including when no callback
// is installed.
int PrinterSearchOperation::AnalyseSearchResult(const uint8_t*, const char* address, int)
{
    DeviceSearchFunc* callback = LockedCallback();
    if (!callback)
        return 0;
    const std::optional<DeviceInfo> info = GetDeviceInfo(address);
    if (!info) {
        // An address that does not parse as IPv4 is dropped without any report.
        if (const std::optional<Ipv4Address> source = address ? Ipv4Address::Parse(address) : std::nullopt)
            callback->OnDeviceNotIdentified(*source);
        return 0;
    }
    callback->OnDeviceFound(*info);
    return 1;
}
