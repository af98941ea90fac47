/*
 * Converts text through the code-page converter and copies the result into a tracked block; the
 * string overloads copy it out again and free it. Base64 writes into a fixed buffer, two output
 * characters per table look-up, and clears the buffer past the text. The digest helpers turn a
 * SHA-256 into lower-case hex.
 */
#include "foundation/Encoding.h"

#include "foundation/Memory.h"
#include "platform/CodePage.h"
#include "platform/Sha256.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Copies converted text and its NUL into a new tracked block; returns the
// number of characters stored, NUL included, or 0 when there is no memory.
template <class CharT>
int StoreInTrackedBlock(const std::basic_string<CharT>& text, const char16_t* comment, CharT** out)
{
    const std::size_t count = text.size() + 1;
    auto* block = static_cast<CharT*>(AllocMemWithComment(comment, count * sizeof(CharT)));
    // With no memory, *out is left unchanged.
    if (block == nullptr)
        return 0;
    std::memcpy(block, text.data(), text.size() * sizeof(CharT));
    *out = block;
    return static_cast<int>(count);
}

}  // namespace

int AToW(const char* source, char16_t** out)
{
    std::u16string wide;
    // A null source or out, or a failed conversion, gives 0 and leaves *out as it was.
    if (source == nullptr || out == nullptr || !MultiByteToWide(CODE_PAGE_ANSI, source, wide))
        return 0;
    return StoreInTrackedBlock(wide, u"AToW():pOut", out);
}

int WToA(const char16_t* source, char** out)
{
    std::string narrow;
    if (source == nullptr || out == nullptr || !WideToMultiByte(CODE_PAGE_ANSI, source, narrow))
        return 0;
    return StoreInTrackedBlock(narrow, u"WToA():pOut", out);
}

bool AstringToWstring(const char* source, std::u16string& out)
{
    char16_t* wide = nullptr;
    // A failed conversion and a lack of memory both return false here.
    if (AToW(source, &wide) == 0)
        return false;
    out.assign(wide);
    FreeMemWithComment(u"AstringToWstring():wSrc", wide);
    return true;
}

bool AstringToWstring(const std::string& source, std::u16string& out)
{
    return AstringToWstring(source.c_str(), out);
}

bool WstringToAstring(const std::u16string& source, std::string& out)
{
    char* narrow = nullptr;
    if (WToA(source.c_str(), &narrow) == 0)
        return false;
    out.assign(narrow);
    FreeMemWithComment(u"WstringToAstring():aSrc", narrow);
    return true;
}

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t BASE64_MAX_TEXT = BASE64_TEXT_BUFFER_SIZE - 1;
// 40960 / 4 gives 10240 whole groups, which take 30720 input bytes.
constexpr std::size_t BASE64_MAX_GROUPS = BASE64_MAX_TEXT / 4;

// Two output characters for every 12-bit value, so a 3-byte group takes two
// table look-ups.
struct PairTable {
    std::array<uint16_t, 4096> pairs {};
    constexpr PairTable()
    {
        // v >> 6 selects the character for the high six bits and v & 63 the one for the low six.
        for (unsigned v = 0; v < 4096; ++v) {
            const unsigned char hi = static_cast<unsigned char>(BASE64_ALPHABET[v >> 6]);
            const unsigned char lo = static_cast<unsigned char>(BASE64_ALPHABET[v & 63]);
            // Byte order in memory: hi first.
            pairs[v] = static_cast<uint16_t>(hi | (lo << 8));
        }
    }
};

constexpr PairTable PAIRS {};

inline void EncodeGroup(const unsigned char* in, char* out)
{
    // The 24 bits split into two 12-bit halves, one table entry each. For bytes 0x4D 0x61 0x6E the
    // bits are 0x4D616E, and the halves are 0x4D6 and 0x16E.
    const uint32_t bits = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
    const uint16_t first = PAIRS.pairs[bits >> 12];
    const uint16_t second = PAIRS.pairs[bits & 0xFFF];
    // The low byte is taken first, matching the table's hi-first layout whatever the host byte
    // order.
    out[0] = static_cast<char>(first & 0xFF);
    out[1] = static_cast<char>(first >> 8);
    out[2] = static_cast<char>(second & 0xFF);
    out[3] = static_cast<char>(second >> 8);
}

}  // namespace

int Base64Encode(const unsigned char* data, unsigned length, char* out)
{
    if (out == nullptr)
        return -1;
    // The whole buffer ends up cleared past the text: only the part that the
    // text does not cover is cleared, once the text is written.
    if (length == 0 || data == nullptr) {
        // Empty input gives 0 and an all-NUL buffer; null data with a nonzero length gives -1.
        std::memset(out, 0, BASE64_TEXT_BUFFER_SIZE);
        return length == 0 ? 0 : -1;
    }

    const std::size_t fullGroups = length / 3;
    const std::size_t rest = length % 3;
    // Example: a length of 30721 gives 10240 full groups and a rest of 1. That is rejected below,
    // since the padded group would need four characters past 40960.
    const std::size_t groups = fullGroups < BASE64_MAX_GROUPS ? fullGroups : BASE64_MAX_GROUPS;

    const unsigned char* in = data;
    char* dst = out;
    std::size_t g = 0;
    // Four groups (12 bytes in, 16 characters out) per round.
    for (; g + 4 <= groups; g += 4, in += 12, dst += 16) {
        EncodeGroup(in, dst);
        EncodeGroup(in + 3, dst + 4);
        EncodeGroup(in + 6, dst + 8);
        EncodeGroup(in + 9, dst + 12);
    }
    for (; g < groups; ++g, in += 3, dst += 4)
        EncodeGroup(in, dst);

    // Input that needs more than 40960 characters: a partial text and -1.
    if (fullGroups > BASE64_MAX_GROUPS || (fullGroups == BASE64_MAX_GROUPS && rest != 0)) {
        // The partial text stays in out and is NUL-terminated by this clear.
        std::memset(dst, 0, BASE64_TEXT_BUFFER_SIZE - static_cast<std::size_t>(dst - out));
        return -1;
    }

    if (rest != 0) {
        // Missing input bytes are zero. One leftover byte yields two characters and "==", two
        // bytes yield three characters and "=".
        unsigned char tail[3] = {in[0], rest == 2 ? in[1] : static_cast<unsigned char>(0), 0};
        EncodeGroup(tail, dst);
        if (rest == 1)
            dst[2] = '=';
        dst[3] = '=';
        dst += 4;
    }
    // Clears from the end of the text through the last byte of the buffer, which also terminates
    // the text.
    std::memset(dst, 0, BASE64_TEXT_BUFFER_SIZE - static_cast<std::size_t>(dst - out));
    return static_cast<int>(dst - out);
}

bool DigestToHex(char* out, const unsigned char* digest)
{
    if (out == nullptr || digest == nullptr)
        return false;
    static constexpr char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        // The high nibble comes first.
        out[2 * i] = HEX[digest[i] >> 4];
        out[2 * i + 1] = HEX[digest[i] & 0x0F];
    }
    out[64] = '\0';
    return true;
}

std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_BYTES];
    char hex[2 * SHA256_DIGEST_BYTES + 1];
    // Any failure gives an empty string, which can never be a 64-digit result.
    if (!Sha256Digest(bytes.data(), bytes.size(), digest) || !DigestToHex(hex, digest))
        return std::string();
    return std::string(hex);
}
