/*
 * Converts text between UTF-16 and code-page charsets through iconv, and between UTF-8 and UTF-16
 * by hand. A code page maps to an iconv charset name. The ANSI page follows the process locale
 * unless PinAnsiCodePage has frozen it. InitLocale has to run first, or the locale's charset is
 * the one of the C locale. The iconv paths share ConvertAll, which feeds input through a fixed
 * buffer and lets each caller decide what to emit where input cannot convert, so a conversion
 * carries on rather than failing. The hand-written UTF-8 routines put U+FFFD in place of bad
 * sequences.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include <memory>

namespace {

// Owns one iconv conversion descriptor; null when iconv has no such
// conversion.
using Iconv = std::unique_ptr<void, int (*)(iconv_t)>;

Iconv OpenIconv(const char* to, const char* from)
{
    const iconv_t cd = iconv_open(to, from);
    // iconv_open signals failure with (iconv_t)-1, not null. Mapping it to null lets callers test
    // the pointer, and unique_ptr never calls iconv_close on a null handle.
    return Iconv(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd, &iconv_close);
}

constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

// Expects a code point no higher than 0x10FFFF. For example, U+00E9 takes the two-byte branch:
// 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Set once by PinAnsiCodePage before other threads exist; read-only after.
bool g_ansiPinned = false;
std::string g_pinnedAnsiCharset;

std::string LocaleCharset()
{
    // nl_langinfo reports the codeset of the current LC_CTYPE locale. When it reports nothing, the
    // code falls back to the iconv name for ASCII.
    const char* charset = nl_langinfo(CODESET);
    return (charset != nullptr && charset[0] != '\0') ? charset : "ANSI_X3.4-1968";
}

// Runs `size` bytes at `data` through `cd`, appending to `out`. Where the
// input holds a sequence that cannot be converted, `onInvalid(src, left)`
// appends a stand-in and returns how many input bytes to pass over. False
// when iconv fails in any other way.
template <class Text, class OnInvalid>
bool ConvertAll(const Iconv& cd, const char* data, size_t size, Text& out, OnInvalid onInvalid)
{
    using Unit = typename Text::value_type;
    char* src = const_cast<char*>(data);
    size_t srcLeft = size;
    // A 2048-byte output buffer, measured in code units of the target string, so a u16string gets
    // 1024 units per pass.
    Unit chunk[2048 / sizeof(Unit)];
    // Empty input appends nothing and returns true.
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(chunk);
        size_t dstLeft = sizeof chunk;
        const size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
        // errno is saved before append, because append may allocate and so change errno.
        const int err = errno;
        // Output converted before an error is kept, so text ahead of a bad sequence is never lost.
        out.append(chunk, (sizeof chunk - dstLeft) / sizeof(Unit));
        if (rc != static_cast<size_t>(-1))
            break;
        // E2BIG only means the chunk filled up. The next pass starts again with an empty chunk at
        // the same src.
        if (err == E2BIG)
            continue;
        // EILSEQ means an invalid sequence. EINVAL means a sequence cut short at the end of the
        // input. Both go to the caller's replacement.
        if (err != EILSEQ && err != EINVAL)
            return false;
        const size_t skip = onInvalid(src, srcLeft);
        src += skip;
        srcLeft -= skip;
        // Resets the conversion state, so a stateful charset restarts cleanly after the skipped
        // bytes.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

}  // namespace

void InitLocale()
{
    std::setlocale(LC_ALL, "");
}

void PinAnsiCodePage()
{
    // Captures the charset once, so a later setlocale on some thread cannot change what
    // CODE_PAGE_ANSI converts with.
    g_pinnedAnsiCharset = LocaleCharset();
    g_ansiPinned = true;
}

std::string CodePageCharset(unsigned codePage)
{
    switch (codePage) {
    case CODE_PAGE_ANSI: return g_ansiPinned ? g_pinnedAnsiCharset : LocaleCharset();
    case 437: return "CP437";
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "CP950";
    case 54936: return "GB18030";
    case CODE_PAGE_UTF8: return "UTF-8";
    // Any other number becomes "CP" plus its digits; for example, 1252 becomes "CP1252". If iconv
    // does not know that name, OpenIconv returns null and the converters return false.
    default: return "CP" + std::to_string(codePage);
    }
}

bool CharsetToUtf16(const std::string& charset, const std::string& in, std::u16string& out)
{
    const Iconv cd = OpenIconv("UTF-16LE", charset.c_str());
    if (!cd)
        return false;
    std::u16string result;
    // One UTF-16 unit per input byte is only an estimate; the string grows past it as needed.
    result.reserve(in.size());
    // An invalid or truncated sequence: one replacement character per
    // offending byte, then carry on after it.
    const auto replace = [&result](const char*, size_t) {
        result.push_back(REPLACEMENT_CHARACTER);
        return size_t {1};
    };
    if (!ConvertAll(cd, in.data(), in.size(), result, replace))
        return false;
    // out changes only on success. A failed conversion leaves the caller's string as it was.
    out.swap(result);
    return true;
}

bool MultiByteToWide(unsigned codePage, const std::string& in, std::u16string& out)
{
    return CharsetToUtf16(CodePageCharset(codePage), in, out);
}

// Answers whether every character of in converts exactly; the converted bytes are discarded.
// ASCII-only input, empty input included, passes for any charset iconv can open, without
// converting.
bool WideFitsCodePage(unsigned codePage, const std::u16string& in)
{
    const bool ascii = std::all_of(in.begin(), in.end(), [](char16_t unit) { return unit < 0x80; });
    const std::string charset = CodePageCharset(codePage);
    const Iconv cd = OpenIconv(charset.c_str(), "UTF-16LE");
    if (!cd)
        return false;
    if (ascii)
        return true;
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
    size_t srcLeft = in.size() * sizeof(char16_t);
    char chunk[2048];
    while (srcLeft > 0) {
        char* dst = chunk;
        size_t dstLeft = sizeof chunk;
        const size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
        if (rc != static_cast<size_t>(-1))
            return rc == 0;  // a positive count: characters converted some irreversible way
        // EILSEQ (a character the charset lacks) and EINVAL (a truncated surrogate pair) both mean
        // the text does not fit.
        if (errno != E2BIG)
            return false;
    }
    return true;
}

bool WideToMultiByte(unsigned codePage, const std::u16string& in, std::string& out)
{
    const std::string charset = CodePageCharset(codePage);
    const Iconv cd = OpenIconv(charset.c_str(), "UTF-16LE");
    if (!cd)
        return false;
    std::string result;
    result.reserve(in.size());
    // A character the target cannot hold (or a lone surrogate): the default
    // character, then the next character.
    const auto replace = [&result](const char* src, size_t srcLeft) {
        char16_t unit;
        std::memcpy(&unit, src, sizeof unit);
        size_t skip = sizeof(char16_t);
        // When iconv stops on a high surrogate followed by a low one, both units are passed over.
        // For example, U+1F600 as D83D DE00 in a single-byte code page becomes one '?' rather than
        // two.
        if (unit >= 0xD800 && unit <= 0xDBFF && srcLeft >= 2 * sizeof(char16_t)) {
            char16_t next;
            std::memcpy(&next, src + sizeof(char16_t), sizeof next);
            if (next >= 0xDC00 && next <= 0xDFFF)
                skip = 2 * sizeof(char16_t);
        }
        result.push_back('?');
        return std::min(skip, srcLeft);
    };
    if (!ConvertAll(cd, reinterpret_cast<const char*>(in.data()), in.size() * sizeof(char16_t), result, replace))
        return false;
    // Flush any shift state of a stateful target.
    char chunk[2048];
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    // Passing null input makes iconv write the sequence that returns a stateful charset to its
    // initial state. If that flush fails, the text converted so far is still returned.
    if (iconv(cd.get(), nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1))
        result.append(chunk, sizeof chunk - dstLeft);
    out.swap(result);
    return true;
}

// Expects at < text.size(). On failure, length says how many bytes to pass over, and it is always
// at least 1. Bytes 0x80–0xC1 and 0xF5–0xFF cannot start a sequence and fail with length 1.
bool DecodeUtf8(const std::string& text, std::size_t at, char32_t& cp, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80) {
        length = 1;
        cp = c;
        return true;
    }
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        length = 1;
        return false;
    }
    std::size_t k = 1;
    // Example: E2 82 AC starts with cp = 2. It becomes (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C =
    // 0x20AC.
    for (; k < length && at + k < text.size() && (byte(at + k) & 0xC0) == 0x80; ++k)
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    if (k < length) {
        // A truncated sequence consumes only its valid prefix, so the byte that broke it is
        // decoded again as a new start. E2 82 'x' gives length 2, and 'x' is then read on its own.
        length = k;
        return false;
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates, and values past 0x10FFFF
    // (F4 90 80 80 gives 0x110000). In each case length keeps the full sequence.
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

std::u16string Utf8ToUtf16(const std::string& in)
{
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        char32_t cp;
        std::size_t length;
        // Each failed decode adds one U+FFFD and moves forward by length, so the loop always
        // advances.
        if (!DecodeUtf8(in, i, cp, length))
            cp = REPLACEMENT_CHARACTER;
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600. 0xF600>>10 is 0x3D, giving D83D.
            // 0xF600&0x3FF is 0x200, giving DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& in)
{
    std::string out;
    out.reserve(in.size());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD, which UTF-8 writes as EF BF BD.
            cp = REPLACEMENT_CHARACTER;
        }
        AppendUtf8(out, cp);
    }
    return out;
}
