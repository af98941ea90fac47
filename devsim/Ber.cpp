/*
 * Decodes and encodes the small part of BER that SNMPv1 messages need. Reader walks a byte string
 * one element at a time. Next yields each element's tag, content and whole encoding, and Integer
 * builds on Expect. Encode writes a tag and definite length before content, EncodeInteger adds
 * minimal two's-complement content, and OidToText renders dotted OIDs.
 */
#include "devsim/Ber.h"

#include <sstream>
#include <vector>

namespace devsim::ber {

bool Reader::Next(Element& element)
{
    // The start is kept so encoded covers tag, length and content.
    const size_t start = m_pos;
    // At least a tag byte and a length byte must remain.
    if (m_pos + 2 > m_bytes.size())
        return false;
    element.tag = static_cast<unsigned char>(m_bytes[m_pos++]);
    if ((element.tag & 0x1f) == 0x1f)
        return false;  // multi-byte tags are not SNMP
    size_t length = static_cast<unsigned char>(m_bytes[m_pos++]);
    // In long form, the low 7 bits count the length bytes, from 1 to 4; 0 (indefinite) is refused.
    // For example, 0x82 0x01 0x00 gives 256.
    if (length & 0x80) {
        const size_t count = length & 0x7f;
        if (count == 0 || count > 4 || m_pos + count > m_bytes.size())
            return false;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | static_cast<unsigned char>(m_bytes[m_pos++]);
    }
    // Compared with the bytes left, so an oversize length fails without overflowing m_pos.
    if (length > m_bytes.size() - m_pos)
        return false;
    element.content = m_bytes.substr(m_pos, length);
    m_pos += length;
    element.encoded = m_bytes.substr(start, m_pos - start);
    return true;
}

bool Reader::Integer(int64_t& value)
{
    Element e;
    if (!Expect(kInteger, e) || e.content.empty() || e.content.size() > 8)
        return false;
    // The first byte is sign-extended and the rest shifted in: content FF 00 gives -256.
    value = static_cast<signed char>(e.content[0]);
    for (size_t i = 1; i < e.content.size(); ++i)
        value = value * 256 + static_cast<unsigned char>(e.content[i]);
    return true;
}

std::string Encode(unsigned char tag, const std::string& content)
{
    std::string out(1, static_cast<char>(tag));
    const size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n <= 0xff) {
        out += '\x81';
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>((n >> 8) & 0xff);
        out += static_cast<char>(n & 0xff);
    }
    return out + content;
}

std::string EncodeInteger(int64_t value)
{
    std::string bytes;
    // All 8 bytes of the value, big-endian two's complement.
    for (int i = 7; i >= 0; --i)
        bytes += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xff);
    // Drop leading bytes that only repeat the sign.
    const auto repeatsSign = [&bytes](size_t i) {
        const bool negative = bytes[i + 1] & 0x80;
        return bytes[i] == (negative ? '\xff' : '\0');
    };
    size_t skip = 0;
    // Leading bytes are dropped while the next byte carries the same sign. So 127 gives 7F, 128
    // keeps 00 80, and -1 gives FF.
    while (skip + 1 < bytes.size() && repeatsSign(skip))
        ++skip;
    return Encode(kInteger, bytes.substr(skip));
}

std::string OidToText(const std::string& content)
{
    // Empty, or the last arc cut short.
    if (content.empty() || (content.back() & 0x80))
        return "";
    std::vector<uint64_t> arcs;
    uint64_t value = 0;
    for (unsigned char c : content) {
        // Checked before shifting, so seven more bits cannot overflow an arc.
        if (value > (UINT64_MAX >> 7))
            return "";
        value = (value << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            arcs.push_back(value);
            value = 0;
        }
    }
    std::ostringstream text;
    // The first subidentifier packs two arcs as X*40+Y, with X taken as 2 from 80 upward. So 43
    // gives "1.3".
    const uint64_t first = arcs[0] < 80 ? arcs[0] / 40 : 2;
    text << first << '.' << (arcs[0] - first * 40);
    for (size_t i = 1; i < arcs.size(); ++i)
        text << '.' << arcs[i];
    return text.str();
}

}  // namespace devsim::ber
