#pragma once
// Conversions between wide (UTF-16) and 8-bit text in the ANSI code page,
// base64 for package chunks and hex for digests.
#include <cstddef>
#include <string>

// Wide <-> ANSI code page. The block in *out comes from AllocMemWithComment
// and is released by the caller with FreeMemWithComment. Returns the number
// of characters (bytes for WToA) written, NUL included; 0 on failure.
int AToW(const char* source, char16_t** out);
int WToA(const char16_t* source, char** out);

bool AstringToWstring(const char* source, std::u16string& out);
bool AstringToWstring(const std::string& source, std::u16string& out);
bool WstringToAstring(const std::u16string& source, std::string& out);

constexpr std::size_t BASE64_TEXT_BUFFER_SIZE = 40961;  // 40960 characters + NUL
constexpr std::size_t BASE64_MAX_INPUT = 30720;

// Encodes into out (exactly BASE64_TEXT_BUFFER_SIZE bytes). Returns the number
// of characters written, or -1 when more than 40960 would be needed.
int Base64Encode(const unsigned char* data, unsigned length, char* out);

// 32 digest bytes as 64 lower-case hex digits and a NUL into out (65 bytes).
bool DigestToHex(char* out, const unsigned char* digest);

// The SHA-256 of bytes as 64 lower-case hex digits; empty when the digest
// cannot be made.
std::string Sha256Hex(const std::string& bytes);
