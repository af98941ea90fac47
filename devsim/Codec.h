#pragma once
#include <string>

namespace devsim {

// Strict standard-alphabet base64 with '=' padding; false on any other
// character, a bad length or misplaced padding.
bool Base64Decode(const std::string& text, std::string& out);

// `bytes` random bytes as lower-case hexadecimal text.
std::string RandomHex(size_t bytes);

}  // namespace devsim
