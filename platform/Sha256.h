#pragma once
// SHA-256 (FIPS 180-4) of a byte string, through the crypto library.
#include <cstddef>

constexpr std::size_t SHA256_DIGEST_BYTES = 32;

// Writes the SHA256_DIGEST_BYTES bytes of the digest to digest. False only
// when the crypto library fails (or digest is null); *errorCode, when given,
// then holds the library's code, cut to fit a log's %d (0 if it has none).
bool Sha256Digest(const void* data, std::size_t length, unsigned char* digest, int* errorCode = nullptr);
