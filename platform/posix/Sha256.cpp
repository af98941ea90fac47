#include "platform/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

Sha256Context::Sha256Context() : m_pCtx(EVP_MD_CTX_new()) {}

Sha256Context::~Sha256Context()
{
    if (m_pCtx) EVP_MD_CTX_free(m_pCtx);
}

bool Sha256Context::Begin()
{
    return m_pCtx && EVP_DigestInit_ex(m_pCtx, EVP_sha256(), nullptr) == 1;
}

bool Sha256Context::Update(const void* data, std::size_t length)
{
    return m_pCtx && EVP_DigestUpdate(m_pCtx, data, length) == 1;
}

bool Sha256Context::Finish(unsigned char* digest)
{
    unsigned int written = 0;
    return m_pCtx && digest && EVP_DigestFinal_ex(m_pCtx, digest, &written) == 1 &&
           written == SHA256_DIGEST_BYTES;
}

int Sha256Context::LastErrorCode()
{
    return static_cast<int>(ERR_peek_last_error() & 0x7fffffffUL);
}

bool Sha256Digest(const void* data, std::size_t length, unsigned char* digest)
{
    Sha256Context ctx;
    return ctx.Begin() && ctx.Update(data, length) && ctx.Finish(digest);
}
