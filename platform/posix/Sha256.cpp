/*
 * Computes SHA-256 digests through OpenSSL's EVP interface. A memory block is hashed in one call;
 * a file is read in 64 KiB chunks and its digest is given as lowercase hex.
 */
#include "platform/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

bool Sha256Digest(const void* data, std::size_t length, unsigned char* digest, int* errorCode)
{
    unsigned int written = 0;
    // Also fails for a null digest or a digest length other than SHA256_DIGEST_BYTES.
    if (digest && EVP_Digest(data, length, digest, &written, EVP_sha256(), nullptr) == 1 &&
        written == SHA256_DIGEST_BYTES)
        return true;
    if (errorCode)
        *errorCode = static_cast<int>(ERR_peek_last_error() & 0x7fffffffUL);
    return false;
}

bool Sha256OfFile(const std::string& path, std::string& hex, std::string* error)
{
    const auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return fail("cannot open the file");
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return fail("the crypto library failed");
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        if (EVP_DigestUpdate(context.get(), buffer.data(), got) != 1)
            return fail("the crypto library failed");
    // fread returns 0 both at end of file and on error; ferror tells the two apart.
    if (std::ferror(file.get()))
        return fail("cannot read the file");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != SHA256_DIGEST_BYTES)
        return fail("the crypto library failed");
    static const char kHex[] = "0123456789abcdef";
    // hex is changed only on success; each byte gives two digits, high half first, so 0x3A gives
    // "3a".
    hex.clear();
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return true;
}
