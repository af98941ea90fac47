#pragma once
// SHA-256 digests for the device log-in: the administrator PIN's digest and
// the access-token key.
#include <cstddef>
#include <cstdint>

// Last-error values that GenerateHash leaves for its callers.
constexpr int ENCRYPT_ERROR_INVALID_PARAMETER = 87;
constexpr int ENCRYPT_ERROR_NOT_READY = 21;

// One short-lived digest provider: GetCSP, GenerateHash, ReleaseCSP.
class Encrypt {
public:
    Encrypt() = default;
    ~Encrypt() { ReleaseCSP(); }
    Encrypt(const Encrypt&) = delete;
    Encrypt& operator=(const Encrypt&) = delete;

    // Makes m_hCryptProv ready. This platform's digest needs no provider
    // context, so there is nothing that could fail.
    void GetCSP();
    // m_hCryptProv is cleared afterwards.
    void ReleaseCSP();
    // SHA-256 of dataLen bytes at pInData into the 32 bytes at pGenHash.
    bool GenerateHash(const unsigned char* pInData, uint32_t dataLen, unsigned char* pGenHash);

    // Whether GetCSP has run (and ReleaseCSP not since).
    bool m_hCryptProv = false;
};

// The digest of the 8-bit text (up to its first NUL, looking at no more than
// length + 1 bytes) as 64 lower-case hex digits and a NUL in hexOut (65
// bytes). False for a null argument, an empty or unterminated text, or when
// the digest cannot be made.
bool GetSHA256EncryptedPSWA(const char* text, std::size_t length, char* hexOut);
