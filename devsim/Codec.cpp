/*
 * Small text helpers for the device simulator. They decode padded base64, make random lowercase
 * hex from OpenSSL's generator, and map numeric code sets to iconv charset names. They also
 * convert UTF-8 into such a charset through iconv and read hex digits into bytes. The functions
 * share no state and can be called in any order.
 */
#include "devsim/Codec.h"

#include <iconv.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace devsim {
namespace {

int Base64Value(char c)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // '\0' is ruled out because strchr would find the terminator and return 64.
    const char* at = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
    return at ? static_cast<int>(at - kAlphabet) : -1;
}

}  // namespace

bool Base64Decode(const std::string& text, std::string& out)
{
    out.clear();
    // Only padded input is accepted, whose length must be a multiple of 4.
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // '=' is valid only in the last group and only at positions 2 and 3.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0)
                return false;  // data after padding
            v[k] = Base64Value(c);
            if (v[k] < 0)
                return false;
        }
        // Four 6-bit values make 24 bits. One '=' leaves 2 bytes and two leave 1.
        const unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((triple >> 16) & 0xff);
        if (pad < 2)
            out += static_cast<char>((triple >> 8) & 0xff);
        if (pad < 1)
            out += static_cast<char>(triple & 0xff);
    }
    return true;
}

std::string RandomHex(size_t bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    // A result other than 1 throws. The output has two hex digits per byte, so 4 bytes give 8
    // characters.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    std::string hex;
    for (unsigned char c : raw) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0f];
    }
    return hex;
}


std::string CharsetOfCodeSet(int codeSet)
{
    // 33 and 2025 share GB18030. Any other number gives "".
    switch (codeSet) {
    case 3: return "CP437";
    case 17: return "CP932";
    case 33:
    case 2025: return "GB18030";
    case 34: return "CP949";
    case 1010: return "UTF-8";
    case 2026: return "CP950";
    default: return "";
    }
}

bool EncodeText(const std::string& utf8, const std::string& charset, std::string& out)
{
    out.clear();
    const iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The descriptor is closed on every return path.
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, &iconv_close);
    // Copied because iconv takes a non-const char**.
    std::string input = utf8;
    char* in = input.data();
    size_t inLeft = input.size();
    // Room for 4 output bytes per input byte plus 16. The conversion is a single call, and any
    // iconv error returns false.
    std::string buffer(input.size() * 4 + 16, '\0');
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    // A null input flushes any closing shift sequence into the output.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    out.assign(buffer.data(), buffer.size() - outLeft);
    return true;
}

bool ParseHex(const std::string& hex, std::string& out)
{
    out.clear();
    int high = -1;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        // tolower lets A–F count the same as a–f.
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte, so "abc" fails.
    return high < 0;
}

}  // namespace devsim
