#include "platform/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

bool Sha256Digest(const void* data, std::size_t length, unsigned char* digest, int* errorCode)
{
    unsigned int written = 0;
    if (digest && EVP_Digest(data, length, digest, &written, EVP_sha256(), nullptr) == 1 &&
        written == SHA256_DIGEST_BYTES)
        return true;
    if (errorCode)
        *errorCode = static_cast<int>(ERR_peek_last_error() & 0x7fffffffUL);
    return false;
}
