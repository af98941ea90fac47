#pragma once
// SHA-256 (FIPS 180-4) of a byte string or a file, through the crypto
// library.
#include <cstddef>
#include <string>

constexpr std::size_t SHA256_DIGEST_BYTES = 32;

// Writes the SHA256_DIGEST_BYTES bytes of the digest to digest. False only
// when the crypto library fails (or digest is null); *errorCode, when given,
// then holds the library's code, cut to fit a log's %d (0 if it has none).
bool Sha256Digest(const void* data, std::size_t length, unsigned char* digest, int* errorCode = nullptr);

// The SHA-256 of a whole file, read in pieces (a package may be large), as
// 64 lowercase hex digits. False when the file cannot be opened or read or
// the crypto library fails; error then says which, and hex is left alone.
bool Sha256OfFile(const std::string& path, std::string& hex, std::string* error = nullptr);
