/*
 * Encodes OSTRA GET requests in big-endian order and decodes replies into items whose attribute
 * values are heap blocks. A request is the 20-byte header followed by a parameter word, a flag, a
 * length-prefixed block, counted object identifiers and counted attribute identifiers. ParseReply
 * walks a datagram item by item. It hands known attribute identifiers to a decoder from
 * CreateReplyParam and copies unknown ones raw. ReleaseItems undoes this, passing each value back
 * through the decoder for the same identifier that made it.
 */
#include "discovery/OstraPacket.h"

#include <cstdlib>
#include <cstring>

#include "discovery/ReplyParam.h"

namespace {

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint16_t Get16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void ReleaseAttributes(OstraReplyItem& item)
{
    if (!item.attributes)
        return;
    for (unsigned k = 0; k < item.attributeCount; ++k) {
        OstraAttribute& a = item.attributes[k];
        if (!a.value)
            continue;
        // A decoded value may own further memory, which a decoder for the same identifier releases
        // before the block itself is freed; raw copies are only freed.
        if (auto decoder = CreateReplyParam(a.attributeId))
            decoder->Release(a.value);
        std::free(a.value);
        a.value = nullptr;
    }
    std::free(item.attributes);
    item.attributes = nullptr;
}

}  // namespace

std::size_t RequestPacketLength(const OstraRequest& request)
{
    // 28 is the 20-byte header plus the fixed body fields: the parameter word (2), the flag (1),
    // the block length (1) and the two 2-byte counts. Example: an empty block with one object and
    // one attribute gives 28 + 4 + 2 = 34 bytes.
    return 28 + request.block.size() + 4 * request.objectIds.size() + 2 * request.attributeIds.size();
}

std::size_t BuildRequestPacket(const OstraRequest& request, uint8_t* buffer)
{
    const std::size_t total = RequestPacketLength(request);
    // Each count must fit its wire field: one byte for the block length, two bytes for each
    // identifier count and two for dataLength.
    if (!buffer || request.block.size() > 0xFF || request.objectIds.size() > 0xFFFF ||
        request.attributeIds.size() > 0xFFFF || total - OSTRA_HEADER_SIZE > 0xFFFF)
        return 0;
    std::memset(buffer, 0, total);

    const OstraHeader h;
    Put16(buffer + 0, h.marker);
    buffer[2] = h.fixed1;
    buffer[3] = h.fixed2;
    Put16(buffer + 4, h.operation);
    // dataLength counts only the bytes after the header, so it is 14 for the 34-byte example.
    Put16(buffer + 8, uint16_t(total - OSTRA_HEADER_SIZE));
    // reserved fields and status stay 0

    uint8_t* p = buffer + OSTRA_HEADER_SIZE;
    Put16(p, request.parameterWord);
    p += 2;
    *p++ = request.flag;
    *p++ = uint8_t(request.block.size());
    if (!request.block.empty())
        std::memcpy(p, request.block.data(), request.block.size());
    p += request.block.size();
    Put16(p, uint16_t(request.objectIds.size()));
    p += 2;
    for (uint32_t id : request.objectIds) {
        Put32(p, id);
        p += 4;
    }
    Put16(p, uint16_t(request.attributeIds.size()));
    p += 2;
    for (uint16_t id : request.attributeIds) {
        Put16(p, id);
        p += 2;
    }
    return total;
}

std::vector<uint8_t> BuildRequestPacket(const OstraRequest& request)
{
    std::vector<uint8_t> packet(RequestPacketLength(request));
    // An unencodable request comes back as an empty vector rather than a zero-filled packet.
    if (BuildRequestPacket(request, packet.data()) == 0)
        packet.clear();
    return packet;
}

OstraParseStatus ParseReply(const uint8_t* datagram, std::size_t length, OstraReplyItems& items)
{
    // The caller's list is emptied first, so every failing return leaves it empty.
    ReleaseItems(items);
    if (!datagram || length < OSTRA_HEADER_SIZE + 2)
        return OstraParseStatus::TooShort;
    // The status is the header's last field, at offset 18 (after 2+1+1+2+2+2+4+4 bytes); it is
    // checked before any item is read.
    const uint16_t status = Get16(datagram + 18);
    if (status != OSTRA_STATUS_OK && status != OSTRA_STATUS_OK_MORE)
        return OstraParseStatus::StatusRejected;

    OstraReplyItems parsed;
    // Every failure after this point frees the partly built list, so no decoded value leaks.
    auto fail = [&parsed](OstraParseStatus s) {
        ReleaseItems(parsed);
        return s;
    };

    std::size_t pos = OSTRA_HEADER_SIZE;
    const uint16_t itemCount = Get16(datagram + pos);
    pos += 2;
    for (unsigned i = 0; i < itemCount; ++i) {
        // pos never exceeds length, because each advance is checked first, so length - pos cannot
        // wrap. Each item needs a 4-byte object identifier and a 2-byte attribute count.
        if (length - pos < 6)
            return fail(OstraParseStatus::Truncated);
        OstraReplyItem item {};
        item.objectId = Get32(datagram + pos);
        item.attributeCount = Get16(datagram + pos + 4);
        pos += 6;
        if (item.attributeCount > 0) {
            // Each attribute needs at least its 4-byte identifier and length.
            if ((length - pos) / 4 < item.attributeCount)
                return fail(OstraParseStatus::Truncated);
            // calloc zeroes every value pointer, so ReleaseAttributes skips the attributes that a
            // failure left unfilled.
            item.attributes = static_cast<OstraAttribute*>(std::calloc(item.attributeCount, sizeof(OstraAttribute)));
            if (!item.attributes)
                return fail(OstraParseStatus::OutOfMemory);
        }
        // The item joins the list at once so that a failure below frees it.
        parsed.push_back(item);
        // Attributes are written through the stored copy, which shares its attributes pointer with
        // item.
        OstraReplyItem& stored = parsed.back();
        for (unsigned k = 0; k < stored.attributeCount; ++k) {
            if (length - pos < 4)
                return fail(OstraParseStatus::Truncated);
            OstraAttribute& a = stored.attributes[k];
            a.attributeId = Get16(datagram + pos);
            a.length = Get16(datagram + pos + 2);
            pos += 4;
            if (length - pos < a.length)
                return fail(OstraParseStatus::Truncated);
            if (auto decoder = CreateReplyParam(a.attributeId)) {
                // The decoder may read on past its own length, as far as the
                // datagram goes, but never beyond it.
                a.value = decoder->Decode(datagram + pos, length - pos);
                if (!a.value)
                    return fail(OstraParseStatus::Truncated);
            } else {
                // Unknown attributes are copied raw; a zero-length one still gets a 1-byte block,
                // so its value is non-null and is freed later.
                a.value = std::calloc(a.length ? a.length : 1, 1);
                if (!a.value)
                    return fail(OstraParseStatus::OutOfMemory);
                if (a.length)
                    std::memcpy(a.value, datagram + pos, a.length);
            }
            // pos advances by the declared length, even when a decoder read further.
            pos += a.length;
        }
    }
    // Only a complete parse reaches the caller, by swap, so items changes once and in full.
    items.swap(parsed);
    return OstraParseStatus::Ok;
}

void ReleaseItems(OstraReplyItems& items)
{
    for (OstraReplyItem& item : items)
        ReleaseAttributes(item);
    items.clear();
}
