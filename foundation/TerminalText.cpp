#include "foundation/TerminalText.h"

#include <cstdint>

#include "platform/CodePage.h"

namespace {

const char kHex[] = "0123456789abcdef";

// The code point of one well-formed UTF-8 sequence.
uint32_t CodePoint(const std::string& piece)
{
    const auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(piece[i])); };
    switch (piece.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool IsBidiControl(const std::string& piece)
{
    const uint32_t cp = CodePoint(piece);
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069);
}

// Four lower-case hex digits of a code point below U+10000.
std::string HexCodePoint(const std::string& piece)
{
    const uint32_t cp = CodePoint(piece);
    return {kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15], kHex[cp & 15]};
}

}  // namespace

bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string TerminalSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            const std::string piece = text.substr(i, length);
            if (length == 1 || piece.size() != length || !IsValidUtf8(piece)) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
                ++i;
            } else if (c == 0xC2 && static_cast<unsigned char>(piece[1]) < 0xA0) {
                // C1 controls U+0080..U+009F (CSI, OSC and the like).
                const unsigned char low = static_cast<unsigned char>(piece[1]);
                out += "\\u00";
                out += kHex[low >> 4];
                out += kHex[low & 15];
                i += 2;
            } else if (IsBidiControl(piece)) {
                // Shown as what it is, so it cannot turn the text around.
                out += "\\u" + HexCodePoint(piece);
                i += length;
            } else {
                out += piece;
                i += length;
            }
        }
    }
    return out;
}

std::string TerminalSafe16(const std::u16string& text)
{
    return TerminalSafe(Utf16ToUtf8(text));
}

std::string TerminalSafeLines(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        out += TerminalSafe(line);
        if (end == std::string::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

std::string JsonControlsEscaped(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c == 0x7F) {
            out += "\\u007f";
        } else if (c == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) < 0xA0) {
            const auto low = static_cast<unsigned char>(json[i + 1]);
            out += "\\u00";
            out += kHex[low >> 4];
            out += kHex[low & 15];
            ++i;
        } else if (c >= 0xC0 && i + 1 < json.size()) {
            // Bidirectional controls too: the document is often read on a
            // terminal, where they would turn the text around.
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            const std::string piece = json.substr(i, length);
            if (piece.size() == length && IsValidUtf8(piece) && IsBidiControl(piece))
                out += "\\u" + HexCodePoint(piece);
            else
                out += piece;
            i += piece.size() - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
