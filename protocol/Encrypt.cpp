/*
 * Produces SHA-256 digests through a small provider object. GetCSP sets its ready flag,
 * GenerateHash checks its arguments and that flag before hashing through the platform digest, and
 * ReleaseCSP clears the flag again. GetSHA256EncryptedPSWA wraps one provider around a single
 * NUL-terminated text and writes its digest as hex, releasing the provider on each of its return
 * paths.
 */
#include "protocol/Encrypt.h"

#include <cstring>

#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "platform/LastError.h"
#include "platform/Sha256.h"

void Encrypt::GetCSP()
{
    m_hCryptProv = true;
}

void Encrypt::ReleaseCSP()
{
    m_hCryptProv = false;
}

bool Encrypt::GenerateHash(const unsigned char* pInData, uint32_t dataLen, unsigned char* pGenHash)
{
    if (!pInData || !pGenHash) {
        WriteLog(u"Encrypt::GenerateHash(): pInData or pGenHash is NULL.\n");
        SetLastErrorCode(ENCRYPT_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Hashing before GetCSP, or after ReleaseCSP, fails with ENCRYPT_ERROR_NOT_READY.
    if (!m_hCryptProv) {
        WriteLog(u"Encrypt::GenerateHash(): m_hCryptProv is invalid.\n");
        SetLastErrorCode(ENCRYPT_ERROR_NOT_READY);
        return false;
    }
    // The library makes the digest in one call, so a failure cannot be put
    // down to creating, feeding or reading the hash; it is logged as the
    // hashing step.
    int error = 0;
    if (!Sha256Digest(pInData, dataLen, pGenHash, &error)) {
        WriteLog(u"Encrypt::GenerateHash(): CryptHashData failed: %d\n", error);
        SetLastErrorCode(error);
        return false;
    }
    return true;
}

bool GetSHA256EncryptedPSWA(const char* text, std::size_t length, char* hexOut)
{
    Encrypt encrypt;
    encrypt.GetCSP();
    if (!text || !hexOut) {
        encrypt.ReleaseCSP();
        return false;
    }
    // Searching length + 1 bytes lets the terminator of a text of exactly length bytes be found:
    // for "abc" with length 3, the NUL at offset 3 gives textLength 3. A NUL at offset 0 is an
    // empty text, which is refused.
    const void* nul = std::memchr(text, '\0', length + 1);
    if (!nul || nul == text) {
        encrypt.ReleaseCSP();
        return false;
    }
    const std::size_t textLength = static_cast<const char*>(nul) - text;
    // The digest call takes a 32-bit length, so a longer text is refused rather than cut.
    if (textLength > UINT32_MAX) {
        encrypt.ReleaseCSP();
        return false;
    }
    unsigned char digest[SHA256_DIGEST_BYTES] = {};
    if (!encrypt.GenerateHash(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(textLength),
                              digest) ||
        !DigestToHex(hexOut, digest)) {
        encrypt.ReleaseCSP();
        return false;
    }
    encrypt.ReleaseCSP();
    return true;
}
