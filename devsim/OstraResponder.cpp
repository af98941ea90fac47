/*
 * Turns one UDP request datagram into a reply datagram and records every request with the
 * recorder. Answer parses the request with ParseRequest and records the objects and attributes it
 * found. It then either stays silent or wraps the body from ReplyBody in the 20-byte header built
 * by ReplyDatagram. ReplyBody calls ObjectItem for each object, and ObjectItem calls TextValue for
 * the two name attributes. Both names are encoded once in the constructor and reused for every
 * reply. The profile's single fault setting switches the builders to miscounted, oversized or
 * extra-attribute replies.
 */
#include "devsim/OstraResponder.h"

#include <algorithm>
#include <vector>

#include "devsim/Codec.h"
#include "devsim/Recorder.h"

namespace devsim {
namespace {

// Requests and replies share this header length. The data-length field at bytes 8–9 counts only
// the bytes after it.
constexpr size_t kHeaderSize = 20;
constexpr uint16_t kMarker = 0xCDCA;
constexpr uint16_t kOperation = 102;
constexpr uint32_t kDeviceObject = 101;
constexpr uint16_t kDeviceName = 1035;
constexpr uint16_t kProductName = 1083;
constexpr uint16_t kUserIdAttribute = 20;  // a 32-bit number, not a text
constexpr uint16_t kRawAttribute = 500;    // no decoder on the client side
constexpr size_t kMaxTextBytes = 255;      // one length byte

// Reads two bytes big-endian at `at` without a bounds check, so ParseRequest checks each range
// before reading.
unsigned Get16(const std::string& b, size_t at)
{
    return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}

uint32_t Get32(const std::string& b, size_t at)
{
    return (Get16(b, at) << 16) | Get16(b, at + 2);
}

// Keeps only the low 16 bits of `v`, so a status or length of 70000 goes out as 4464.
void Put16(std::string& b, unsigned v)
{
    b += static_cast<char>((v >> 8) & 0xff);
    b += static_cast<char>(v & 0xff);
}

void Put32(std::string& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xffff);
}

// Used only for the record: uppercase byte pairs separated by single spaces.
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

struct Request {
    std::vector<uint32_t> objects;
    std::vector<uint16_t> attributes;
};

// Reads a request; "" on success, else what is wrong with it.
std::string ParseRequest(const std::string& d, Request& r)
{
    // The minimum of 28 bytes is the header plus 3 skipped bytes, the block-length byte and two
    // 16-bit counts.
    if (d.size() < kHeaderSize + 8)
        return "shorter than a request";
    if (Get16(d, 0) != kMarker || static_cast<unsigned char>(d[2]) != 0x10 || static_cast<unsigned char>(d[3]) != 0x04)
        return "bad marker";
    if (Get16(d, 4) != kOperation)
        return "operation code is not 102";
    if (Get16(d, 8) != d.size() - kHeaderSize)
        return "data length does not match the datagram";
    // Bytes 20–22 are passed over, and byte 23 gives the length of a block that is skipped as
    // well. For example, an empty block with one object and two attributes makes 20+4+2+4+2+4 = 36
    // bytes, with 16 in the length field.
    size_t at = kHeaderSize + 3;
    const size_t block = static_cast<unsigned char>(d[at++]);
    at += block;
    if (at + 2 > d.size())
        return "block runs past the end";
    const unsigned objects = Get16(d, at);
    at += 2;
    if (at + 4 * objects + 2 > d.size())
        return "object list runs past the end";
    // Objects are stored before the attribute list is checked. A request rejected below therefore
    // still leaves its objects in `r`, and Answer records them.
    for (unsigned i = 0; i < objects; ++i, at += 4)
        r.objects.push_back(Get32(d, at));
    const unsigned attributes = Get16(d, at);
    at += 2;
    // The attribute list must end exactly at the datagram's end, so trailing bytes are rejected as
    // well as missing ones.
    if (at + 2 * attributes != d.size())
        return "attribute list does not end the datagram";
    for (unsigned i = 0; i < attributes; ++i, at += 2)
        r.attributes.push_back(static_cast<uint16_t>(Get16(d, at)));
    return "";
}

// A hex text from the profile takes precedence over the name, and ParseHex's result is not
// checked. When the code set maps to no charset, or encoding fails, the UTF-8 bytes go out
// unchanged.
std::string NameBytes(const std::string& utf8, const std::string& hex, int codeSet)
{
    std::string bytes;
    if (!hex.empty()) {
        ParseHex(hex, bytes);
        return bytes;
    }
    const std::string charset = CharsetOfCodeSet(codeSet);
    if (charset.empty() || !EncodeText(utf8, charset, bytes))
        bytes = utf8;
    return bytes;
}

// The header follows the request's layout: marker, the two fixed bytes, operation 102, a zero
// word, the body length, eight zero bytes, and then the status as the last two of the 20 bytes.
std::string ReplyDatagram(unsigned status, const std::string& body)
{
    std::string reply;
    Put16(reply, kMarker);
    reply += '\x10';
    reply += '\x04';
    Put16(reply, kOperation);
    Put16(reply, 0);
    Put16(reply, static_cast<unsigned>(body.size() & 0xffff));
    Put32(reply, 0);
    Put32(reply, 0);
    Put16(reply, status);
    return reply + body;
}

}  // namespace

OstraResponder::OstraResponder(const DeviceProfile& profile, Recorder& recorder)
    : m_settings(profile.ostra), m_recorder(recorder),
      m_deviceName(NameBytes(profile.deviceName, profile.ostra.deviceNameHex, profile.ostra.codeSet)),
      m_productName(NameBytes(profile.productName, profile.ostra.productNameHex, profile.ostra.codeSet))
{
}

std::string OstraResponder::TextValue(bool productName) const
{
    // Names longer than 255 bytes are cut at a byte boundary to fit the single count byte.
    std::string text = productName ? m_productName : m_deviceName;
    if (text.size() > kMaxTextBytes)
        text.resize(kMaxTextBytes);
    std::string value;
    // The value is laid out as a 16-bit code set, a count byte, then the text.
    Put16(value, static_cast<unsigned>(m_settings.codeSet));
    const bool badCount = m_settings.fault == "badCount";
    // With badCount the count byte overstates the text by 40, capped at 255. A 9-byte name is
    // announced as 49.
    value += static_cast<char>(badCount ? std::min<size_t>(text.size() + 40, kMaxTextBytes) : text.size());
    return value + text;
}

// One item of the body: the object and the attributes it carries.
// Object 101 carries the attributes asked for, any other object none.
std::string OstraResponder::ObjectItem(uint32_t object, const std::vector<uint16_t>& attributes) const
{
    std::string item;
    Put32(item, object);
    std::string attrs;
    unsigned attrCount = 0;
    if (object == kDeviceObject) {
        // wrongAttribute puts attribute 20 with a 4-byte value of 1 ahead of the requested
        // attributes and counts it.
        if (m_settings.fault == "wrongAttribute") {
            Put16(attrs, kUserIdAttribute);
            Put16(attrs, 4);
            Put32(attrs, 1);
            ++attrCount;
        }
        for (uint16_t id : attributes) {
            std::string value;
            // Attributes other than the two names are sent with an empty value. A 9-byte name
            // gives a 12-byte value (2 for the code set, 1 for the count, 9 for the text), which
            // badCount announces as 76.
            if (id == kDeviceName || id == kProductName)
                value = TextValue(id == kProductName);
            Put16(attrs, id);
            Put16(attrs, static_cast<unsigned>(value.size() + (m_settings.fault == "badCount" ? 64 : 0)));
            attrs += value;
            ++attrCount;
        }
    }
    Put16(item, attrCount);
    return item + attrs;
}

// The body: one item per object asked for.
std::string OstraResponder::ReplyBody(const std::vector<uint32_t>& objects,
                                      const std::vector<uint16_t>& attributes) const
{
    std::string items;
    auto itemCount = static_cast<unsigned>(objects.size());
    for (uint32_t object : objects)
        items += ObjectItem(object, attributes);
    // oversize appends a whole extra item: object 102 with one 600-byte attribute 500, counted in
    // the item total.
    if (m_settings.fault == "oversize") {
        ++itemCount;
        Put32(items, kDeviceObject + 1);
        Put16(items, 1);
        Put16(items, kRawAttribute);
        Put16(items, 600);
        items += std::string(600, 'Z');
    }
    std::string body;
    // badCount claims two more items than the body holds.
    Put16(body, m_settings.fault == "badCount" ? itemCount + 2 : itemCount);
    return body + items;
}

std::optional<std::string> OstraResponder::Answer(const std::string& request, const std::string& from)
{
    Json::Value entry(Json::objectValue);
    entry["n"] = ++m_count;
    entry["from"] = from;
    entry["request"] = Hex(request);
    Request r;
    const std::string error = ParseRequest(request, r);
    // Whatever ParseRequest read before failing is still recorded.
    for (uint32_t o : r.objects)
        entry["objects"].append(o);
    for (uint16_t a : r.attributes)
        entry["attributes"].append(a);
    if (!m_settings.fault.empty())
        entry["fault"] = m_settings.fault;
    // Malformed requests and the silent fault both return no datagram, but each is recorded with
    // answered set to false.
    if (!error.empty() || m_settings.fault == "silent") {
        if (!error.empty())
            entry["error"] = error;
        entry["answered"] = false;
        m_recorder.AddRequest("ostra", entry);
        return std::nullopt;
    }

    // The status comes from the profile and is sent in its low 16 bits.
    const unsigned status = static_cast<unsigned>(m_settings.status);
    const std::string reply = ReplyDatagram(status, ReplyBody(r.objects, r.attributes));
    entry["answered"] = true;
    entry["replyBytes"] = static_cast<Json::UInt64>(reply.size());
    m_recorder.AddRequest("ostra", entry);
    return reply;
}

}  // namespace devsim
