// OSTRA request bytes, reply parsing and text decoding, without sockets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "discovery/CodeSetText.h"
#include "discovery/FakeResponders.h"
#include "discovery/OstraLookup.h"
#include "discovery/OstraPacket.h"
#include "discovery/ReplyParam.h"

namespace {

using vx::test::Bytes;

// Turns a string of hex digits into bytes. Each pair of characters goes through strtoul with base
// 16 to make one byte, and spaces are skipped, so a group such as "CDCA" or "00000065" may be any
// even length and reads as a big-endian value. For example, "0001 0A" yields 00 01 0A.
Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Header with status, then the body bytes.
Bytes Reply(uint16_t status, const Bytes& body)
{
    // These are the 18 bytes that come before the status. With the two status bytes the header is
    // 20 bytes long, which is the smallest input ParseReply accepts; 19 bytes give TooShort
    // further down.
    Bytes b = Hex("CDCA 1004 0066 0000 0000 00000000 00000000");
    // The status goes in high byte first, so status 33 appends 00 21 at offsets 18 and 19, and the
    // body starts at offset 20.
    b.push_back(uint8_t(status >> 8));
    b.push_back(uint8_t(status));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(OstraRequest, NameLookupsSendTheExactBytes)
{
    // The expected packet is 34 bytes: the 20-byte header, whose byte 9 holds 0x0E for the 14
    // bytes after it. Then come parameter word 0000, flag 00, block length 00, one object id
    // 00000065 (101) and one attribute id 043B.
    const Bytes product = BuildRequestPacket(MakeNameRequest(OSTRA_ATTR_PRODUCT_NAME));
    EXPECT_EQ(product,
              Hex("CD CA 10 04 00 66 00 00 00 0E 00 00 00 00 00 00 00 00 00 00 "
                  "00 00 00 00 00 01 00 00 00 65 00 01 04 3B"));
    const Bytes device = BuildRequestPacket(MakeNameRequest(OSTRA_ATTR_DEVICE_NAME));
    // The device-name request differs only in its last two bytes, the attribute id, where 043B
    // becomes 040B. Patching offsets 32 and 33 of the product request therefore gives the expected
    // packet.
    Bytes expected = product;
    expected[32] = 0x04;
    expected[33] = 0x0B;
    EXPECT_EQ(device, expected);
}

TEST(OstraRequest, LengthFollowsBlockAndIdentifierCounts)
{
    OstraRequest r;
    r.parameterWord = 0x1234;
    r.flag = 7;
    r.block = {0xAA, 0xBB, 0xCC};
    r.objectIds = {1, 0x01020304};
    r.attributeIds = {5, 6, 7};
    // Traced size: 28 fixed bytes (20 header, 2 word, 1 flag, 1 block length, 2 for each count),
    // plus 3 block bytes, 2 object ids of 4 bytes and 3 attribute ids of 2 bytes, which makes 45
    // in all.
    const Bytes b = BuildRequestPacket(r);
    ASSERT_EQ(b.size(), 28u + 3 + 8 + 6);
    // Only byte 9 of the length field is compared; 45 - 20 = 25 fits in it.
    EXPECT_EQ(b[9], b.size() - 20);  // data length field
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 27), Hex("1234 07 03 AABBCC"));
    EXPECT_EQ(Bytes(b.begin() + 27, b.end()), Hex("0002 00000001 01020304 0003 0005 0006 0007"));

    // The block length goes out in a single byte, so a 256-byte block cannot be described, and
    // BuildRequestPacket returns an empty packet instead.
    r.block.assign(256, 0);
    EXPECT_TRUE(BuildRequestPacket(r).empty());
}

TEST(OstraReply, StatusDecidesAcceptance)
{
    // The body reads as item count 0001, object id 00000065, attribute count 0001, then attribute
    // 043B with length 0007. The value is code set 0003, character count 04 and four text bytes,
    // and 2 + 1 + 4 = 7 matches the length.
    const Bytes body = Hex("0001 00000065 0001 043B 0007 0003 04 41424344");
    struct Case {
        uint16_t status;
        OstraParseStatus expected;
    } cases[] = {
        {1, OstraParseStatus::Ok},
        {33, OstraParseStatus::Ok},
        {0, OstraParseStatus::StatusRejected},
        {2, OstraParseStatus::StatusRejected},
    };
    // Only statuses 1 and 33 are accepted here. A rejected status must leave no items behind, so
    // Items() is empty exactly when the parse is not Ok.
    for (const Case& c : cases) {
        OstraReply reply;
        const Bytes d = Reply(c.status, body);
        EXPECT_EQ(reply.Parse(d.data(), d.size()), c.expected) << c.status;
        EXPECT_EQ(reply.Items().empty(), c.expected != OstraParseStatus::Ok);
    }
}

TEST(OstraReply, ProductNameFromTheFirstAttribute)
{
    const Bytes d = Reply(1, Hex("0001 00000065 0001 043B 0007 0003 04 41424344"));
    OstraReply reply;
    ASSERT_EQ(reply.Parse(d.data(), d.size()), OstraParseStatus::Ok);
    std::u16string text;
    // ExtractFirstText takes the text of the first attribute of the first item, and its four bytes
    // become u"ABCD".
    ASSERT_TRUE(ExtractFirstText(reply.Items(), text));
    EXPECT_EQ(text, u"ABCD");
    EXPECT_EQ(reply.Items()[0].objectId, 101u);
}

TEST(OstraReply, AnswerNeedsATextAsFirstAttribute)
{
    struct Case {
        const char* body;
        bool answered;
        std::u16string text;
    } cases[] = {
        {"0000", false, u""},                                   // no item
        {"0001 00000065 0000", false, u""},                     // item without attributes
        {"0001 00000065 0001 0014 0004 00000007", false, u""},  // user id, not a text
        {"0001 00000065 0001 040B 0003 0003 00", true, u""},    // empty text still answers
        {"0001 00000065 0001 0004 0005 0003 02 4142", true, u"AB"},
    };
    // The bodies differ in their first attribute: no item at all, zero attributes, a user-id
    // attribute 0014, or a text attribute. Only a text answers, even one whose count is zero.
    for (const Case& c : cases) {
        const Bytes d = Reply(1, Hex(c.body));
        OstraReply reply;
        ASSERT_EQ(reply.Parse(d.data(), d.size()), OstraParseStatus::Ok) << c.body;
        // The string is seeded with a non-empty value so the empty-text case shows that
        // ExtractFirstText assigned an empty string.
        std::u16string text = u"unchanged";
        EXPECT_EQ(ExtractFirstText(reply.Items(), text), c.answered) << c.body;
        if (c.answered) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(OstraReply, RawCopyAttributeIsSkippedByItsLength)
{
    // Attribute 500 has no decoder: its 5 bytes are copied and the next
    // attribute starts right after them.
    const Bytes d = Reply(1, Hex("0001 00000065 0002 01F4 0005 0102030405 0006 0005 0011 02 4142"));
    // Attribute 01F4 (500) has no decoder, so its 5 declared bytes are copied as they are.
    // Attribute 0006 then reads code set 0011 (17), count 02 and "AB".
    OstraReply reply;
    ASSERT_EQ(reply.Parse(d.data(), d.size()), OstraParseStatus::Ok);
    const OstraReplyItem& item = reply.Items()[0];
    ASSERT_EQ(item.attributeCount, 2);
    EXPECT_EQ(std::memcmp(item.attributes[0].value, "\x01\x02\x03\x04\x05", 5), 0);
    // Decoded values sit behind an untyped pointer, and the caller casts to the type that matches
    // the attribute id. Here that is the 8-bit text with a code set.
    const auto* second = static_cast<const String8CodeSetValue*>(item.attributes[1].value);
    EXPECT_EQ(second->codeSet, 17);
    EXPECT_STREQ(second->text, "AB");
}

TEST(OstraReply, ReaderAdvancesByLengthWhateverTheDecoderRead)
{
    // A one-byte value (6004) declared with 3 bytes, then a user id.
    const Bytes d = Reply(1, Hex("0001 00000065 0002 1774 0003 09FFFF 0014 0004 0000BEEF"));
    // Attribute 1774 (6004) declares 3 bytes but its decoder reads one. The leftover FFFF is
    // passed over because the reader moves on by the declared length, so 0014 is read in place and
    // yields 0xBEEF.
    OstraReply reply;
    ASSERT_EQ(reply.Parse(d.data(), d.size()), OstraParseStatus::Ok);
    EXPECT_EQ(static_cast<OstraUByteValue*>(reply.Items()[0].attributes[0].value)->value, 9);
    EXPECT_EQ(static_cast<OstraUserIdValue*>(reply.Items()[0].attributes[1].value)->userId, 0xBEEFu);
}

TEST(OstraReply, CountsOrLengthsPastTheDatagramAreRejected)
{
    const char* bodies[] = {
        "",                                               // no item count
        "0002 00000065 0000",                             // second item missing
        "0001 000000",                                    // item header cut
        "0001 00000065 0002 043B 0007 0003 04 41424344",  // second attribute missing
        "0001 00000065 0001 043B 0009 0003 04 41424344",  // length past the end
        "0001 00000065 0001 043B",                        // attribute length missing
        "0001 00000065 0001 043B 0003 0003 09 4142",      // text count past the end
        "0001 00000065 0001 0003 0001 02 0002 0001",      // logging profile cut
        "0001 00000065 0001 2CFD 0002 FFFF",              // attribute list cut
        "0001 00000065 0001 177C 0001 05",                // access detail cut
        "0001 00000065 FFFF 0001",                        // attribute count far too large
    };
    // Each body runs out before a count or length it declared is met. Parse must fail and must
    // also drop any items it had built, so no half-parsed item survives.
    for (const char* body : bodies) {
        const Bytes d = Reply(1, Hex(body));
        OstraReply reply;
        EXPECT_NE(reply.Parse(d.data(), d.size()), OstraParseStatus::Ok) << body;
        EXPECT_TRUE(reply.Items().empty()) << body;
    }
    OstraReplyItems items;
    const Bytes header = Reply(1, {});
    // Passing 19 of the 20 header bytes is one byte short of header plus status, and it is
    // reported as TooShort rather than as a body error.
    EXPECT_EQ(ParseReply(header.data(), 19, items), OstraParseStatus::TooShort);
}

TEST(OstraReply, EveryDecoderReadsItsLayout)
{
    // One item holds twelve attributes (000C), one for each decoder below. The first is 0003 with
    // length 0x17 = 23: count 02, then an entry of count 0001, one number 0007 and two 4-byte
    // values (12 bytes), then an entry of count 0000 and two 4-byte values (10 bytes), and 1 + 12
    // + 10 = 23.
    const Bytes d = Reply(1,
                          Hex("0001 00000065 000C"
                              "0003 0017 02 0001 0007 00000001 00000002 0000 00000003 00000004"
                              "001D 0008 0102030405060708"
                              "0166 0006 03F2 0002 4344"
                              "042F 0002 01 45"
                              "044A 0005 02 AABB CCDD"
                              "1771 0009 00000001 00000002 03"
                              "177C 0009 01 07 ABCD 08 00000009"
                              "1786 0003 05 0102"
                              "2CFD 0006 0002 0010 0020"
                              "0014 0004 12345678"
                              "001E 0008 0000000000000000"
                              "1774 0001 2A"));
    OstraReply reply;
    ASSERT_EQ(reply.Parse(d.data(), d.size()), OstraParseStatus::Ok);
    // Attributes keep the order of the body, so a[i] is the i-th attribute listed above.
    const OstraAttribute* a = reply.Items()[0].attributes;

    const auto* profile = static_cast<LoggingProfileValue*>(a[0].value);
    ASSERT_EQ(profile->count, 2);
    EXPECT_EQ(profile->entries[0].count, 1);
    EXPECT_EQ(profile->entries[0].numbers[0], 7);
    EXPECT_EQ(profile->entries[0].second, 2u);
    EXPECT_EQ(profile->entries[1].count, 0);
    EXPECT_EQ(profile->entries[1].first, 3u);
    EXPECT_EQ(static_cast<DateTimesValue*>(a[1].value)->bytes[7], 8);
    const auto* s16 = static_cast<String16CodeSetValue*>(a[2].value);
    EXPECT_EQ(s16->codeSet, 1010);
    EXPECT_STREQ(s16->text, "CD");
    EXPECT_STREQ(static_cast<String8Value*>(a[3].value)->text, "E");
    const auto* methods = static_cast<AuthenticationMethodList8Value*>(a[4].value);
    // Pairs are stored flat as AA BB CC DD, so pairs[3] is the second byte of the second pair.
    ASSERT_EQ(methods->count, 2);
    EXPECT_EQ(methods->pairs[3], 0xDD);
    const auto* time = static_cast<LogRecordTimeValue*>(a[5].value);
    EXPECT_EQ(time->second, 2u);
    EXPECT_EQ(time->flag, 3);
    // As read here, 177C has count 01, then per entry a byte 07, two middle bytes AB CD, a byte 08
    // and the 4-byte number 9.
    const auto* detail = static_cast<AccResDetailValue*>(a[6].value);
    ASSERT_EQ(detail->count, 1);
    EXPECT_EQ(detail->entries[0].first, 7);
    EXPECT_EQ(detail->entries[0].middle[0], 0xAB);
    EXPECT_EQ(detail->entries[0].third, 8);
    EXPECT_EQ(detail->entries[0].number, 9u);
    const auto* job = static_cast<JobComplete2Value*>(a[7].value);
    EXPECT_EQ(job->flag, 5);
    EXPECT_EQ(job->number, 0x0102);
    const auto* list = static_cast<AttrList16Value*>(a[8].value);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->numbers[1], 0x20);
    EXPECT_EQ(static_cast<OstraUserIdValue*>(a[9].value)->userId, 0x12345678u);
    // The eight zero bytes of 001E (30) are only checked for having been decoded into some value.
    EXPECT_NE(a[10].value, nullptr);
    EXPECT_EQ(static_cast<OstraUByteValue*>(a[11].value)->value, 42);
}

TEST(OstraReply, ReleaseItemsFreesEveryOwnedArray)
{
    // Three logging-profile entries with number arrays; the leak checker
    // reports any array that ReleaseItems misses.
    const Bytes d = Reply(1,
                          Hex("0001 00000065 0001 0003 0027 03"
                              "0001 0001 00000000 00000000"
                              "0002 0001 0002 00000000 00000000"
                              "0001 0003 00000000 00000000"));
    // The length is 0x27 = 39: count 03 plus entries of 12, 14 and 12 bytes, where the middle
    // entry holds two numbers, 0001 and 0002. ParseReply fills a plain OstraReplyItems whose
    // arrays ReleaseItems must free and whose vector it must empty.
    OstraReplyItems items;
    ASSERT_EQ(ParseReply(d.data(), d.size(), items), OstraParseStatus::Ok);
    auto* profile = static_cast<LoggingProfileValue*>(items[0].attributes[0].value);
    ASSERT_EQ(profile->count, 3);
    EXPECT_EQ(profile->entries[1].numbers[1], 2);
    ReleaseItems(items);
    EXPECT_TRUE(items.empty());
}

TEST(OstraDecoders, OnlyKnownIdentifiersGetOne)
{
    // These identifiers have a decoder. For 0, 5, 500, 1084 and 65535 CreateReplyParam returns
    // null, and an attribute without a decoder is copied raw by Parse, as shown above for 500.
    for (uint16_t id : {3, 4, 6, 20, 29, 30, 279, 358, 1035, 1056, 1071, 1083, 1098, 6001, 6004, 6012, 6022, 11517})
        EXPECT_NE(CreateReplyParam(id), nullptr) << id;
    for (uint16_t id : {0, 5, 500, 1084, 65535})
        EXPECT_EQ(CreateReplyParam(id), nullptr) << id;
    // 1056 maps to the 8-bit text decoder with a code set, and dynamic_cast checks that concrete
    // type.
    EXPECT_NE(dynamic_cast<ReplyParamString8CodeSet*>(CreateReplyParam(1056).get()), nullptr);
}

TEST(CodeSetText, CodeSetSelectsTheCodePage)
{
    struct Case {
        uint16_t codeSet;
        unsigned codePage;
    } cases[] = {{3, 437},      {17, 932},   {33, 54936}, {34, 949}, {1010, 65001},
                 {2025, 54936}, {2026, 950}, {106, 0},    {0, 0}};
    // Code sets map to Windows code pages 437, 932 (Shift-JIS), 54936 (GB18030), 949, 65001
    // (UTF-8) and 950. Code sets 33 and 2025 share GB18030, and an unlisted code set yields 0.
    for (const Case& c : cases)
        EXPECT_EQ(CodeSetToCodePage(c.codeSet), c.codePage) << c.codeSet;
}

TEST(CodeSetText, TextsDecodeInTheirCharacterSet)
{
    struct Case {
        uint16_t codeSet;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {1010, "Vx \xE6\x89\x93\xE5\x8D\xB0", u"Vx \u6253\u5370"},              // UTF-8
        {33, "\xB4\xF2\xD3\xA1\xBB\xFA", u"\u6253\u5370\u673A"},                // GB18030
        {2025, "\x81\x30\x81\x30", u"\u0080"},                                  // four-byte GB18030
        {17, "\x83\x76\x83\x8A\x83\x93\x83\x5E", u"\u30D7\u30EA\u30F3\u30BF"},  // Shift-JIS
        {106, "Vx 5000", u"Vx 5000"},                                           // unknown: ANSI
        {3, "AB\0CD", u"AB"},                                                   // stops at the zero
    };
    for (const Case& c : cases) {
        std::string raw = c.bytes;
        // A string literal with an embedded zero builds only "AB" through std::string's const
        // char* constructor. This case is therefore rebuilt with an explicit length of 5 so the
        // zero byte reaches the decoder, which stops there.
        if (c.codeSet == 3)
            raw = std::string("AB\0CD", 5);
        std::vector<char> text(raw.begin(), raw.end());
        text.push_back('\0');
        // The count is the raw byte count and leaves out the terminator pushed above.
        String8CodeSetValue v {c.codeSet, static_cast<uint8_t>(raw.size()), text.data()};
        EXPECT_EQ(DecodeCodeSetText(v), c.expected) << c.codeSet;
    }
    // A zero count with a null text pointer must still decode to an empty string.
    String8CodeSetValue empty {1010, 0, nullptr};
    EXPECT_EQ(DecodeCodeSetText(empty), u"");
}

}  // namespace
