#pragma once
// The byte and text encodings of the simulated services.
#include <string>

namespace devsim {

// Strict standard-alphabet base64 with '=' padding; false on any other
// character, a bad length or misplaced padding.
bool Base64Decode(const std::string& text, std::string& out);

// `bytes` random bytes as lower-case hexadecimal text.
std::string RandomHex(size_t bytes);

// The iconv character set of an OSTRA character-set number, or "" for a
// number without one (the text is then sent as the profile's bytes).
std::string CharsetOfCodeSet(int codeSet);

// Converts UTF-8 text into `charset`; false when iconv cannot.
bool EncodeText(const std::string& utf8, const std::string& charset, std::string& out);

// Parses hexadecimal text ("41 42" or "4142") into bytes.
bool ParseHex(const std::string& hex, std::string& out);

}  // namespace devsim
