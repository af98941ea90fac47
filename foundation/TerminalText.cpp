/*
 * Escapes text for display on a terminal or inside a JSON document, and measures its width in
 * terminal columns. TerminalSafe walks UTF-8 one sequence at a time. It escapes backslash, C0,
 * DEL, C1, malformed bytes and bidirectional controls, and copies every other well-formed
 * sequence. TerminalSafe16 and TerminalSafeLines wrap it for UTF-16 input and for blocks of lines,
 * while JsonControlsEscaped applies the DEL, C1 and bidi escapes to a JSON writer's output.
 * DisplayWidth and PadToDisplayWidth add up per-code-point widths from two constant range tables
 * so that columns line up.
 */
#include "foundation/TerminalText.h"

#include <algorithm>
#include <cstdint>

#include "platform/CodePage.h"

namespace {

// Lower-case hex digits, indexed by a nibble value from 0 to 15.
const char kHex[] = "0123456789abcdef";

// The code point of one well-formed UTF-8 sequence.
uint32_t CodePoint(const std::string& piece)
{
    // The decoder's success flag is not checked. Every caller here passes a piece that IsValidUtf8
    // has already accepted.
    char32_t cp = 0;
    std::size_t length;
    DecodeUtf8(piece, 0, cp, length);
    return cp;
}

// A byte as `prefix` and two lower-case hex digits.
void AppendHexByte(std::string& out, const char* prefix, unsigned char byte)
{
    out += prefix;
    // The high nibble comes first, so 0x1B with the prefix "\\x" gives \x1b.
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

bool IsBidiControl(const std::string& piece)
{
    const uint32_t cp = CodePoint(piece);
    // Inclusive ranges covering ALM, LRM, RLM, the embeddings and overrides U+202A..U+202E, and
    // the isolates U+2066..U+2069.
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069);
}

// Four lower-case hex digits of a code point below U+10000.
std::string HexCodePoint(const std::string& piece)
{
    const uint32_t cp = CodePoint(piece);
    // Four digits are enough because only bidi controls reach this function, and all of them lie
    // below U+10000. For example, U+202E gives "202e".
    return {kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15], kHex[cp & 15]};
}

}  // namespace

// An empty text is valid. The walk advances by each sequence's length, and the first sequence
// DecodeUtf8 rejects makes the whole text invalid.
bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        std::size_t length;
        if (!DecodeUtf8(text, i, cp, length))
            return false;
        i += length;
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
        // Doubling a literal backslash keeps the output unambiguous: a name that contains the four
        // characters \x1b shows as \\x1b, while a real ESC byte shows as \x1b.
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            AppendHexByte(out, "\\x", c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // The lead byte sets the claimed length: F0 and above claim 4 bytes, E0 and above 3,
            // C0 and above 2. A stray continuation byte (80..BF) gets 1 and is always escaped
            // below.
            std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            const std::string piece = text.substr(i, length);
            // A sequence cut short at the end of the text, or one that IsValidUtf8 rejects, costs
            // only its lead byte. For example, a trailing E4 B8 becomes \xe4 and then \xb8,
            // because each following byte is judged afresh.
            if (length == 1 || piece.size() != length || !IsValidUtf8(piece)) {
                AppendHexByte(out, "\\x", c);
                ++i;
            } else if (c == 0xC2 && static_cast<unsigned char>(piece[1]) < 0xA0) {
                // C1 controls U+0080..U+009F (CSI, OSC and the like).
                AppendHexByte(out, "\\u00", static_cast<unsigned char>(piece[1]));
                i += 2;
            } else if (IsBidiControl(piece)) {
                // Shown as what it is, so it cannot turn the text around.
                out += "\\u" + HexCodePoint(piece);
                i += length;
            } else {
                // Every other well-formed sequence, CJK text included, is copied unchanged.
                out += piece;
                i += length;
            }
        }
    }
    return out;
}

std::string TerminalSafe16(const std::u16string& text)
{
    // The text is converted to UTF-8 first, so the byte-based TerminalSafe does all the escaping.
    return TerminalSafe(Utf16ToUtf8(text));
}

// For example, "a\r\nb" gives "a\nb". A CR that is not before a line feed is escaped as \x0d. A
// trailing line feed leaves an empty last line, so the output ends with a line feed as well.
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
        // Only DEL, C1 and bidi controls are handled here; bytes below 0x20 are left for the JSON
        // writer to have escaped already.
        if (c == 0x7F) {
            out += "\\u007f";
        } else if (c == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) < 0xA0) {
            AppendHexByte(out, "\\u00", static_cast<unsigned char>(json[i + 1]));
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
            // Moves i to the last byte of the piece, and the loop's ++i then steps past it. substr
            // clamps a piece that is cut short at the end of the text, so this never overruns.
            i += piece.size() - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Both bounds are inclusive.
struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

// East Asian Width W and F (Unicode 15), gathered into ranges.
const CodePointRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks (general categories Mn, Me) of the common scripts and the
// zero-width format characters.
const CodePointRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948},
    {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0x20D0, 0x20FF},
    {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool InRanges(uint32_t cp, const CodePointRange (&ranges)[N])
{
    // A linear any_of search; N is deduced from the array, so both tables share this one function.
    return std::any_of(ranges, ranges + N, [cp](const CodePointRange& r) { return cp >= r.first && cp <= r.last; });
}

std::size_t CodePointWidth(uint32_t cp)
{
    // Controls are checked before the tables, and the zero-width table is checked before the wide
    // one, so a code point listed in both counts as 0.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || InRanges(cp, kZeroWidth))
        return 0;
    return InRanges(cp, kWide) ? 2 : 1;
}

}  // namespace

// For example, "设备" gives 4 columns, and "e" followed by U+0301 gives 1.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        std::size_t length;
        if (DecodeUtf8(text, i, cp, length)) {
            width += CodePointWidth(cp);
            i += length;
        } else {
            ++width;  // a byte that is not UTF-8
            ++i;
        }
    }
    return width;
}

std::string PadToDisplayWidth(const std::string& text, std::size_t width, std::size_t gap)
{
    const std::size_t used = DisplayWidth(text);
    // For example, "设备" (4 columns) padded to width 10 with gap 2 gets 6 + 2 = 8 spaces. A text 12
    // columns wide gets only the 2 spaces of the gap.
    return text + std::string((used < width ? width - used : 0) + gap, ' ');
}
