#include "protocol/Encrypt.h"

#include <cstring>
#include <new>

#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "platform/LastError.h"

void Encrypt::GetCSP()
{
    m_hCryptProv.reset(new (std::nothrow) Sha256Context());
    if (!m_hCryptProv || !m_hCryptProv->IsValid()) {
        int error = Sha256Context::LastErrorCode();
        if (error == 0) error = GetLastErrorCode();
        WriteLog(u"Encrypt::GetCSP(): CryptAcquireContext failed: %d\n", error);
        m_hCryptProv.reset();
        SetLastErrorCode(error);
    }
}

void Encrypt::ReleaseCSP()
{
    // Releasing the context cannot fail here.
    m_hCryptProv.reset();
}

bool Encrypt::GenerateHash(const unsigned char* pInData, uint32_t dataLen, unsigned char* pGenHash)
{
    if (!pInData || !pGenHash) {
        WriteLog(u"Encrypt::GenerateHash(): pInData or pGenHash is NULL.\n");
        SetLastErrorCode(ENCRYPT_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!m_hCryptProv) {
        WriteLog(u"Encrypt::GenerateHash(): m_hCryptProv is invalid.\n");
        SetLastErrorCode(ENCRYPT_ERROR_NOT_READY);
        return false;
    }
    int error = 0;
    bool done = false;
    if (!m_hCryptProv->Begin()) {
        error = Sha256Context::LastErrorCode();
        WriteLog(u"Encrypt::GenerateHash(): CryptCreateHash failed: %d\n", error);
    } else if (!m_hCryptProv->Update(pInData, dataLen)) {
        error = Sha256Context::LastErrorCode();
        WriteLog(u"Encrypt::GenerateHash(): CryptHashData failed: %d\n", error);
    } else if (!m_hCryptProv->Finish(pGenHash)) {
        error = Sha256Context::LastErrorCode();
        WriteLog(u"Encrypt::GenerateHash(): CryptGetHashParam failed: %d\n", error);
    } else {
        done = true;
    }
    if (!done) SetLastErrorCode(error);
    return done;
}

bool GetSHA256EncryptedPSWA(const char* text, std::size_t length, char* hexOut)
{
    Encrypt encrypt;
    encrypt.GetCSP();
    if (!text || !hexOut) {
        encrypt.ReleaseCSP();
        return false;
    }
    const void* nul = std::memchr(text, '\0', length + 1);
    if (!nul || nul == text) {
        encrypt.ReleaseCSP();
        return false;
    }
    const std::size_t textLength = static_cast<const char*>(nul) - text;
    if (textLength > UINT32_MAX) {
        encrypt.ReleaseCSP();
        return false;
    }
    unsigned char digest[SHA256_DIGEST_BYTES] = {};
    if (!encrypt.GenerateHash(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(textLength), digest) ||
        !DigestToHex(hexOut, digest)) {
        encrypt.ReleaseCSP();
        return false;
    }
    encrypt.ReleaseCSP();
    return true;
}
