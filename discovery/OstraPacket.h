#pragma once
// OSTRA request and reply packets (UDP 47545). Every multi-byte field on
// the wire is big-endian.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint16_t OSTRA_PORT = 47545;
constexpr std::size_t OSTRA_HEADER_SIZE = 20;
constexpr std::size_t OSTRA_MAX_REPLY_SIZE = 512;

constexpr uint16_t OSTRA_MARKER = 0xCDCA;
constexpr uint16_t OSTRA_OPERATION_GET = 102;
constexpr uint16_t OSTRA_STATUS_OK = 1;
constexpr uint16_t OSTRA_STATUS_OK_MORE = 33;

constexpr uint32_t OSTRA_OBJECT_DEVICE = 101;
constexpr uint16_t OSTRA_ATTR_DEVICE_NAME = 1035;
constexpr uint16_t OSTRA_ATTR_PRODUCT_NAME = 1083;

// The 20-byte header at the start of every packet.
struct OstraHeader {
    uint16_t marker = OSTRA_MARKER;
    uint8_t fixed1 = 0x10;
    uint8_t fixed2 = 0x04;
    uint16_t operation = OSTRA_OPERATION_GET;
    uint16_t reserved1 = 0;
    uint16_t dataLength = 0;  // bytes after the header
    uint32_t reserved2 = 0;
    uint32_t reserved3 = 0;
    uint16_t status = 0;
};

struct OstraRequest {
    uint16_t parameterWord = 0;
    uint8_t flag = 0;
    std::vector<uint8_t> block;  // at most 255 bytes
    std::vector<uint32_t> objectIds;
    std::vector<uint16_t> attributeIds;
};

// 28 + n + 4 * objects + 2 * attributes.
std::size_t RequestPacketLength(const OstraRequest& request);
// Writes header and body into buffer, which holds RequestPacketLength bytes
// (zero-filled by this call). Returns the bytes written, 0 when the request
// cannot be encoded (block over 255 bytes, too many identifiers).
std::size_t BuildRequestPacket(const OstraRequest& request, uint8_t* buffer);
std::vector<uint8_t> BuildRequestPacket(const OstraRequest& request);

struct OstraAttribute {
    uint16_t attributeId;
    uint16_t length;
    void* value;  // decoded value or raw copy (std::calloc), owned by the list
};

struct OstraReplyItem {
    uint32_t objectId;
    uint16_t attributeCount;
    OstraAttribute* attributes;  // null when attributeCount is 0
};

using OstraReplyItems = std::vector<OstraReplyItem>;

enum class OstraParseStatus {
    Ok,
    TooShort,        // not even a header and an item count
    StatusRejected,  // status field neither 1 nor 33
    Truncated,       // a count or length points past the bytes received
    OutOfMemory,
};

// Parses one datagram of length bytes. Only Ok fills items; on any other
// status items is left empty. Nothing past datagram + length is read.
OstraParseStatus ParseReply(const uint8_t* datagram, std::size_t length, OstraReplyItems& items);

// Frees every value (through its decoder) and attribute array, then empties
// the list.
void ReleaseItems(OstraReplyItems& items);

// Owns a parsed reply.
class OstraReply {
public:
    OstraReply() = default;
    ~OstraReply() { ReleaseItems(m_items); }
    OstraReply(const OstraReply&) = delete;
    OstraReply& operator=(const OstraReply&) = delete;

    OstraParseStatus Parse(const uint8_t* datagram, std::size_t length)
    {
        ReleaseItems(m_items);
        return ParseReply(datagram, length, m_items);
    }
    const OstraReplyItems& Items() const { return m_items; }
    OstraReplyItems& Items() { return m_items; }

private:
    OstraReplyItems m_items;
};
