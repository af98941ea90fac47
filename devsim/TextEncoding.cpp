/*
 * Converts UTF-8 text into a device's character set through iconv, and turns hex text into bytes.
 * CharsetOfCodeSet maps a numeric code set to an iconv charset name. EncodeText converts through a
 * scoped descriptor that is closed on every return path. ParseHex reads hex digits in pairs and
 * skips whitespace.
 */
#include "devsim/TextEncoding.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>

namespace devsim {
namespace {

// Owns one iconv conversion descriptor.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv()
    {
        if (Valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null, so that is the value tested.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

}  // namespace

std::string CharsetOfCodeSet(int codeSet)
{
    switch (codeSet) {
    case 3: return "CP437";
    case 17: return "CP932";
    // Code sets 33 and 2025 share one charset; any number not listed yields an empty string.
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
    Iconv cd(charset, "UTF-8");
    if (!cd.Valid())
        return false;
    // iconv takes a non-const input pointer, so the text is copied first.
    std::string input = utf8;
    char* in = input.data();
    size_t inLeft = input.size();
    // Allows four output bytes per input byte plus 16. For example, 10 input bytes get a 56-byte
    // buffer. Output that does not fit makes iconv fail, and EncodeText returns false.
    std::string buffer(input.size() * 4 + 16, '\0');
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    if (iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    // The call with null input flushes any closing shift sequence that a stateful charset still
    // owes.
    if (iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    // outLeft is the space iconv left unused, so the buffer size minus outLeft is the length
    // written.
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
        // tolower maps 'A' to 'F' onto 'a' to 'f', so both cases give 10 to 15.
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // An odd digit count leaves a half byte pending and fails. For example, "4 1 4" puts "A" in
    // out but returns false; whitespace may even split a pair.
    return high < 0;
}

}  // namespace devsim
