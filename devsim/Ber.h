#pragma once
// Just enough BER for SNMPv1 messages: definite lengths (short and long
// form), one-byte tags, INTEGER, OCTET STRING, OBJECT IDENTIFIER,
// SEQUENCE and the context-specific PDU tags.
#include <cstdint>
#include <string>

namespace devsim::ber {

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kGetRequest = 0xA0;
constexpr unsigned char kGetNextRequest = 0xA1;
constexpr unsigned char kGetResponse = 0xA2;

// A view of one element: its tag, its content and the whole encoding.
struct Element {
    unsigned char tag = 0;
    std::string content;
    std::string encoded;
};

// Reads elements one after another from a byte string.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    // Next element; false when the bytes do not hold a whole one.
    bool Next(Element& element);
    bool Integer(int64_t& value);
    bool Expect(unsigned char tag, Element& element) { return Next(element) && element.tag == tag; }

private:
    const std::string& m_bytes;
    size_t m_pos = 0;
};

std::string Encode(unsigned char tag, const std::string& content);
std::string EncodeInteger(int64_t value);
// Dotted text of an OBJECT IDENTIFIER's content; "" when malformed.
std::string OidToText(const std::string& content);

}  // namespace devsim::ber
