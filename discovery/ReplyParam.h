#pragma once
// Decoders of OSTRA attribute values. Each decoder is stateless and made for
// one use by CreateReplyParam. Decoded values are plain blocks from
// std::calloc; Release frees what a value owns (its arrays and texts), the
// owner of the value frees the block itself with std::free.
#include <cstddef>
#include <cstdint>
#include <memory>

struct LoggingProfileEntry {
    uint16_t count;
    uint16_t* numbers;  // count numbers
    uint32_t first;
    uint32_t second;
};
struct LoggingProfileValue {
    uint8_t count;
    LoggingProfileEntry* entries;
};
struct String8CodeSetValue {
    uint16_t codeSet;
    uint8_t length;
    char* text;  // length bytes and a zero byte; null when length is 0
};
struct OstraUserIdValue {
    uint32_t userId;
};
struct DateTimesValue {
    uint8_t bytes[8];  // two 32-bit words in wire order
};
struct String16CodeSetValue {
    uint16_t codeSet;
    uint16_t length;
    char* text;  // length bytes and a zero byte; null when length is 0
};
struct String8Value {
    uint8_t length;
    char* text;  // length bytes and a zero byte; null when length is 0
};
struct AuthenticationMethodList8Value {
    uint8_t count;
    uint8_t* pairs;  // count byte pairs, unchanged
};
struct LogRecordTimeValue {
    uint32_t first;
    uint32_t second;
    uint8_t flag;
};
struct OstraUByteValue {
    uint8_t value;
};
struct AccResDetailEntry {
    uint8_t first;
    uint8_t middle[2];  // unchanged
    uint8_t third;
    uint32_t number;
};
struct AccResDetailValue {
    uint8_t count;
    AccResDetailEntry* entries;
};
struct JobComplete2Value {
    uint8_t flag;
    uint16_t number;
};
struct AttrList16Value {
    uint16_t count;
    uint16_t* numbers;
};

class ReplyParam {
public:
    virtual ~ReplyParam();
    // Decodes one value from data, reading at most available bytes. Returns
    // a new value block, or null when the value does not fit into the bytes
    // available.
    virtual void* Decode(const uint8_t* data, std::size_t available) = 0;
    // Frees what the value owns, not the block itself.
    virtual void Release(void* value) = 0;
};

#define VX_DECLARE_REPLY_PARAM(Name)                                                                                   \
    class Name : public ReplyParam {                                                                                   \
    public:                                                                                                            \
        void* Decode(const uint8_t* data, std::size_t available) override;                                             \
        void Release(void* value) override;                                                                            \
    }

VX_DECLARE_REPLY_PARAM(ReplyParamLoggingProfile);
VX_DECLARE_REPLY_PARAM(ReplyParamString8CodeSet);
VX_DECLARE_REPLY_PARAM(ReplyParamOstraUserId);
VX_DECLARE_REPLY_PARAM(ReplyParamDateTimes);
VX_DECLARE_REPLY_PARAM(ReplyParamString16CodeSet);
VX_DECLARE_REPLY_PARAM(ReplyParamString8);
VX_DECLARE_REPLY_PARAM(ReplyParamAuthenticationMethodList8);
VX_DECLARE_REPLY_PARAM(ReplyParamLogRecordTime);
VX_DECLARE_REPLY_PARAM(ReplyParamOstraUByte);
VX_DECLARE_REPLY_PARAM(ReplyParamAccResDetail);
VX_DECLARE_REPLY_PARAM(ReplyParamJobComplete2);
VX_DECLARE_REPLY_PARAM(ReplyParamAttrList16);

#undef VX_DECLARE_REPLY_PARAM

// The decoder for an attribute identifier, or null for identifiers whose
// values are kept as raw copies.
std::unique_ptr<ReplyParam> CreateReplyParam(uint16_t attributeId);

// True when the identifier's values are texts with a character-set number.
bool IsString8CodeSetAttribute(uint16_t attributeId);
