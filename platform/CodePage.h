#pragma once
// Code-page conversions between 8-bit text and UTF-16, through iconv.
//
// Code page numbers follow the Windows numbering the protocols use
// (437, 932, 949, 950, 54936, 65001). CODE_PAGE_ANSI (0) is the character set
// of the user's locale (ASCII in the C locale), set up by InitLocale().
//
// Like the Windows conversions, these never fail on a character that cannot
// be mapped: MultiByteToWide writes U+FFFD for invalid input bytes and
// WideToMultiByte writes '?' for characters the target cannot represent.
// They fail only when the code page itself is unavailable.
#include <string>

constexpr unsigned CODE_PAGE_ANSI = 0;
constexpr unsigned CODE_PAGE_UTF8 = 65001;

// setlocale(LC_ALL, "") once at start-up; later conversions with
// CODE_PAGE_ANSI use the locale's character set.
void InitLocale();
// Keeps the character set in force now as the one CODE_PAGE_ANSI means for
// the rest of the process, whatever later changes make of LC_CTYPE. The
// wizard's toolkit switches a non-UTF-8 locale to UTF-8 when it starts; the
// wizard pins the user's own character set before that, so it converts
// credentials exactly as the command line does. Call it before other threads
// exist.
void PinAnsiCodePage();
// iconv name of a code page ("UTF-8", "CP932", "GB18030", ...); the locale's
// charset for CODE_PAGE_ANSI.
std::string CodePageCharset(unsigned codePage);

bool MultiByteToWide(unsigned codePage, const std::string& in, std::u16string& out);
// The same for a charset given by its iconv name ("ISO-8859-1", "Shift_JIS",
// ...); false when iconv does not know it.
bool CharsetToUtf16(const std::string& charset, const std::string& in, std::u16string& out);
bool WideToMultiByte(unsigned codePage, const std::u16string& in, std::string& out);
// True when WideToMultiByte would carry every character of in unchanged:
// none needs the '?' default (and the code page is available).
bool WideFitsCodePage(unsigned codePage, const std::u16string& in);

// Plain UTF-8 <-> UTF-16 for the edges (command line, settings file, stderr);
// invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& in);
std::string Utf16ToUtf8(const std::u16string& in);
// Reads the UTF-8 sequence that starts at `at` (< text.size()): its code
// point and its length. False when it is malformed (cut short, overlong, a
// surrogate or beyond U+10FFFF); `length` then is how many bytes to pass
// over: the lead byte and the continuation bytes that followed it.
bool DecodeUtf8(const std::string& text, std::size_t at, char32_t& cp, std::size_t& length);
