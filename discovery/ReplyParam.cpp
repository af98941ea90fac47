/*
 * Turns attribute values from big-endian wire bytes into calloc'd C structs, one decoder class per
 * layout, chosen by CreateReplyParam from the attribute identifier. Every read goes through
 * WireReader, which fails rather than run past the bytes given. A Decode that meets a short read
 * or a failed allocation hands its half-built value to Fail, which lets the same decoder's Release
 * free the owned arrays before the block itself is freed. Because every block and array starts
 * zeroed, Release on a half-built value meets null pointers wherever nothing was allocated yet.
 * Bytes after a value are not looked at.
 */
#include "discovery/ReplyParam.h"

#include <cstdlib>
#include <cstring>

namespace {

// Big-endian reads that never pass the end of the bytes they were given.
class WireReader {
public:
    // With null data the reader holds no bytes, so every read fails.
    WireReader(const uint8_t* data, std::size_t available) : m_p(data), m_n(data ? available : 0) {}
    bool U8(uint8_t& v)
    {
        // m_pos never passes m_n, so the difference cannot wrap.
        if (m_n - m_pos < 1)
            return false;
        v = m_p[m_pos++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (m_n - m_pos < 2)
            return false;
        // The bytes 0x01 0x02 read as 258.
        v = static_cast<uint16_t>((m_p[m_pos] << 8) | m_p[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (m_n - m_pos < 4)
            return false;
        v = (uint32_t(m_p[m_pos]) << 24) | (uint32_t(m_p[m_pos + 1]) << 16) | (uint32_t(m_p[m_pos + 2]) << 8) |
            uint32_t(m_p[m_pos + 3]);
        m_pos += 4;
        return true;
    }
    bool Bytes(void* out, std::size_t count)
    {
        if (m_n - m_pos < count)
            return false;
        if (count)
            std::memcpy(out, m_p + m_pos, count);
        m_pos += count;
        return true;
    }
    // A text copy of count bytes with a terminating zero; null for count 0.
    bool Text(std::size_t count, char*& out)
    {
        out = nullptr;
        if (m_n - m_pos < count)
            return false;
        // A zero length reads nothing, allocates nothing and moves nothing.
        if (count == 0)
            return true;
        // The extra zeroed byte from calloc terminates the text.
        out = static_cast<char*>(std::calloc(count + 1, 1));
        if (!out)
            return false;
        std::memcpy(out, m_p + m_pos, count);
        m_pos += count;
        return true;
    }

private:
    const uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_pos = 0;
};

template <class T>
T* NewValue()
{
    // The block is zeroed, so every pointer in the value starts null and Release can run at any
    // point of a decode.
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Frees a half-built value through its decoder and returns null.
void* Fail(ReplyParam& decoder, void* value)
{
    // A null value, where the block's own allocation failed, has nothing to free.
    if (value) {
        decoder.Release(value);
        std::free(value);
    }
    return nullptr;
}

}  // namespace

ReplyParam::~ReplyParam() = default;

// Layout: a byte count of entries, then for each entry a 16-bit count, that many 16-bit numbers
// and two 32-bit words. The bytes 01 | 00 02 | 00 0A 00 0B | four bytes | four bytes make one
// entry with the numbers 10 and 11, 15 bytes in all.
void* ReplyParamLoggingProfile::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<LoggingProfileValue>();
    if (!v || !r.U8(v->count))
        return Fail(*this, v);
    // A zero count allocates nothing and leaves entries null.
    if (v->count) {
        v->entries = static_cast<LoggingProfileEntry*>(std::calloc(v->count, sizeof(LoggingProfileEntry)));
        if (!v->entries)
            return Fail(*this, v);
    }
    for (unsigned i = 0; i < v->count; ++i) {
        LoggingProfileEntry& e = v->entries[i];
        if (!r.U16(e.count))
            return Fail(*this, v);
        if (e.count) {
            e.numbers = static_cast<uint16_t*>(std::calloc(e.count, sizeof(uint16_t)));
            if (!e.numbers)
                return Fail(*this, v);
        }
        for (unsigned k = 0; k < e.count; ++k)
            if (!r.U16(e.numbers[k]))
                return Fail(*this, v);
        if (!r.U32(e.first) || !r.U32(e.second))
            return Fail(*this, v);
    }
    return v;
}

void ReplyParamLoggingProfile::Release(void* value)
{
    auto* v = static_cast<LoggingProfileValue*>(value);
    // count is set before entries is allocated, so after a failed allocation count can be nonzero
    // while entries is null; this check keeps the loop from indexing null. Entries not yet reached
    // are zeroed, so their numbers are null.
    if (!v || !v->entries)
        return;
    for (unsigned i = 0; i < v->count; ++i)
        std::free(v->entries[i].numbers);
    std::free(v->entries);
    v->entries = nullptr;
}

// Layout: a 16-bit code set, a byte length, then that many text bytes, 3 + length bytes in all.
void* ReplyParamString8CodeSet::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<String8CodeSetValue>();
    if (!v || !r.U16(v->codeSet) || !r.U8(v->length) || !r.Text(v->length, v->text))
        return Fail(*this, v);
    return v;
}

void ReplyParamString8CodeSet::Release(void* value)
{
    auto* v = static_cast<String8CodeSetValue*>(value);
    if (v) {
        std::free(v->text);
        v->text = nullptr;
    }
}

// One big-endian 32-bit word.
void* ReplyParamOstraUserId::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<OstraUserIdValue>();
    if (!v || !r.U32(v->userId))
        return Fail(*this, v);
    return v;
}

// A fixed-size value owns nothing, so there is nothing to free; the same holds for the other empty
// Release bodies below.
void ReplyParamOstraUserId::Release(void*) {}

// Eight bytes copied as they are, with no byte-order change.
void* ReplyParamDateTimes::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<DateTimesValue>();
    if (!v || !r.Bytes(v->bytes, sizeof v->bytes))
        return Fail(*this, v);
    return v;
}

void ReplyParamDateTimes::Release(void*) {}

// As the 8-bit form, but the length is 16 bits, so up to 65535 text bytes.
void* ReplyParamString16CodeSet::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<String16CodeSetValue>();
    if (!v || !r.U16(v->codeSet) || !r.U16(v->length) || !r.Text(v->length, v->text))
        return Fail(*this, v);
    return v;
}

void ReplyParamString16CodeSet::Release(void* value)
{
    auto* v = static_cast<String16CodeSetValue*>(value);
    if (v) {
        std::free(v->text);
        v->text = nullptr;
    }
}

// A byte length, then that many text bytes, with no code set.
void* ReplyParamString8::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<String8Value>();
    if (!v || !r.U8(v->length) || !r.Text(v->length, v->text))
        return Fail(*this, v);
    return v;
}

void ReplyParamString8::Release(void* value)
{
    auto* v = static_cast<String8Value*>(value);
    if (v) {
        std::free(v->text);
        v->text = nullptr;
    }
}

// A byte count, then 2 × count bytes copied unchanged; a count of 3 takes 7 bytes in all.
void* ReplyParamAuthenticationMethodList8::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<AuthenticationMethodList8Value>();
    if (!v || !r.U8(v->count))
        return Fail(*this, v);
    if (v->count) {
        v->pairs = static_cast<uint8_t*>(std::calloc(v->count, 2));
        if (!v->pairs || !r.Bytes(v->pairs, std::size_t(v->count) * 2))
            return Fail(*this, v);
    }
    return v;
}

void ReplyParamAuthenticationMethodList8::Release(void* value)
{
    auto* v = static_cast<AuthenticationMethodList8Value*>(value);
    if (v) {
        std::free(v->pairs);
        v->pairs = nullptr;
    }
}

// Two 32-bit words and a byte, 9 bytes.
void* ReplyParamLogRecordTime::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<LogRecordTimeValue>();
    if (!v || !r.U32(v->first) || !r.U32(v->second) || !r.U8(v->flag))
        return Fail(*this, v);
    return v;
}

void ReplyParamLogRecordTime::Release(void*) {}

// A single byte.
void* ReplyParamOstraUByte::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<OstraUByteValue>();
    if (!v || !r.U8(v->value))
        return Fail(*this, v);
    return v;
}

void ReplyParamOstraUByte::Release(void*) {}

// A byte count, then 8-byte entries: a byte, two bytes kept unchanged, a byte and a 32-bit word.
// The entries own nothing, so Release frees only the array.
void* ReplyParamAccResDetail::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<AccResDetailValue>();
    if (!v || !r.U8(v->count))
        return Fail(*this, v);
    if (v->count) {
        v->entries = static_cast<AccResDetailEntry*>(std::calloc(v->count, sizeof(AccResDetailEntry)));
        if (!v->entries)
            return Fail(*this, v);
    }
    for (unsigned i = 0; i < v->count; ++i) {
        AccResDetailEntry& e = v->entries[i];
        if (!r.U8(e.first) || !r.Bytes(e.middle, 2) || !r.U8(e.third) || !r.U32(e.number))
            return Fail(*this, v);
    }
    return v;
}

void ReplyParamAccResDetail::Release(void* value)
{
    auto* v = static_cast<AccResDetailValue*>(value);
    if (v) {
        std::free(v->entries);
        v->entries = nullptr;
    }
}

// A byte, then a 16-bit word: 3 bytes.
void* ReplyParamJobComplete2::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<JobComplete2Value>();
    if (!v || !r.U8(v->flag) || !r.U16(v->number))
        return Fail(*this, v);
    return v;
}

void ReplyParamJobComplete2::Release(void*) {}

// A 16-bit count, then that many 16-bit numbers; a count of 2 takes 6 bytes.
void* ReplyParamAttrList16::Decode(const uint8_t* data, std::size_t available)
{
    WireReader r(data, available);
    auto* v = NewValue<AttrList16Value>();
    if (!v || !r.U16(v->count))
        return Fail(*this, v);
    if (v->count) {
        v->numbers = static_cast<uint16_t*>(std::calloc(v->count, sizeof(uint16_t)));
        if (!v->numbers)
            return Fail(*this, v);
    }
    for (unsigned i = 0; i < v->count; ++i)
        if (!r.U16(v->numbers[i]))
            return Fail(*this, v);
    return v;
}

void ReplyParamAttrList16::Release(void* value)
{
    auto* v = static_cast<AttrList16Value*>(value);
    if (v) {
        std::free(v->numbers);
        v->numbers = nullptr;
    }
}

bool IsString8CodeSetAttribute(uint16_t attributeId)
{
    // Six identifiers share the text-with-code-set layout.
    switch (attributeId) {
    case 4:
    case 6:
    case 279:
    case 1035:
    case 1056:
    case 1083: return true;
    default: return false;
    }
}

std::unique_ptr<ReplyParam> CreateReplyParam(uint16_t attributeId)
{
    // The code-set identifiers are tested ahead of the switch; 29 and 30 share one decoder. Each
    // call returns a new decoder that the caller owns.
    if (IsString8CodeSetAttribute(attributeId))
        return std::make_unique<ReplyParamString8CodeSet>();
    switch (attributeId) {
    case 3: return std::make_unique<ReplyParamLoggingProfile>();
    case 20: return std::make_unique<ReplyParamOstraUserId>();
    case 29:
    case 30: return std::make_unique<ReplyParamDateTimes>();
    case 358: return std::make_unique<ReplyParamString16CodeSet>();
    case 1071: return std::make_unique<ReplyParamString8>();
    case 1098: return std::make_unique<ReplyParamAuthenticationMethodList8>();
    case 6001: return std::make_unique<ReplyParamLogRecordTime>();
    case 6004: return std::make_unique<ReplyParamOstraUByte>();
    case 6012: return std::make_unique<ReplyParamAccResDetail>();
    case 6022: return std::make_unique<ReplyParamJobComplete2>();
    case 11517: return std::make_unique<ReplyParamAttrList16>();
    default: return nullptr;
    }
}
