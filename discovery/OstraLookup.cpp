/*
 * Performs one OSTRA GET of a single device attribute: it builds the request, sends it, waits once
 * for the reply, parses it and decodes the first attribute's text. Both name lookups share that
 * path and differ only in the attribute they ask for.
 */
#include "discovery/OstraLookup.h"

#include <vector>

#include "discovery/CodeSetText.h"
#include "discovery/LookupWaits.h"
#include "discovery/NetWork.h"
#include "discovery/ReplyParam.h"
#include "foundation/Encoding.h"

namespace {

int LookupText(const char16_t* address, uint16_t attributeId, std::u16string& out)
{
    if (!address)
        return 0;
    std::string narrow;
    uint32_t host = 0;
    // An address that cannot be narrowed or parsed gives 0 before any socket is made.
    if (!WstringToAstring(address, narrow) || !ParseIPv4Address(narrow, host))
        return 0;

    std::vector<uint8_t> request = BuildRequestPacket(MakeNameRequest(attributeId));
    NetWork net;
    net.m_nRecvTimeoutMs = GetLookupWaits().ostraReplyMs.load();
    net.SendByUdp(request.data(), request.size(), host);

    // The buffer is sized to the largest reply RecvUDP accepts; a longer datagram makes RecvUDP
    // fail rather than hand back a cut-short reply.
    std::vector<uint8_t> reply(OSTRA_MAX_REPLY_SIZE, 0);
    int received = net.RecvUDP(reply.data());
    int result = 0;
    if (received > 0) {
        OstraReply parsed;
        std::u16string text;
        // A reply that parses but carries no code-set text first leaves out unchanged and still
        // gives 0.
        if (parsed.Parse(reply.data(), static_cast<std::size_t>(received)) == OstraParseStatus::Ok &&
            ExtractFirstText(parsed.Items(), text)) {
            out = text;
            result = 1;
        }
    }
    return result;
}

}  // namespace

OstraRequest MakeNameRequest(uint16_t attributeId)
{
    OstraRequest request;
    request.objectIds.push_back(OSTRA_OBJECT_DEVICE);
    request.attributeIds.push_back(attributeId);
    return request;
}

bool ExtractFirstText(const OstraReplyItems& items, std::u16string& text)
{
    if (items.empty())
        return false;
    const OstraReplyItem& item = items.front();
    // An item with no attributes, a value the parser kept as null, or any other kind of attribute
    // gives false rather than an empty text.
    if (item.attributeCount == 0 || !item.attributes)
        return false;
    const OstraAttribute& a = item.attributes[0];
    if (!a.value || !IsString8CodeSetAttribute(a.attributeId))
        return false;
    text = DecodeCodeSetText(*static_cast<const String8CodeSetValue*>(a.value));
    return true;
}

int GetNameByOstra(const char16_t* address, std::u16string& name)
{
    return LookupText(address, OSTRA_ATTR_DEVICE_NAME, name);
}

int GetProductNameByOstra(const char16_t* address, std::u16string& productName)
{
    return LookupText(address, OSTRA_ATTR_PRODUCT_NAME, productName);
}
