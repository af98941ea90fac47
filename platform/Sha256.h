#pragma once
// SHA-256 (FIPS 180-4) of a byte string, through the crypto library.
#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_DIGEST_BYTES = 32;

// One digest context. Construction allocates it (IsValid() tells whether
// that worked); Begin/Update/Finish compute one digest, and Begin may start
// another on the same context.
class Sha256Context {
public:
    Sha256Context();
    ~Sha256Context();
    Sha256Context(const Sha256Context&) = delete;
    Sha256Context& operator=(const Sha256Context&) = delete;

    bool IsValid() const { return m_pCtx != nullptr; }
    bool Begin();
    bool Update(const void* data, std::size_t length);
    // Writes SHA256_DIGEST_BYTES bytes to digest.
    bool Finish(unsigned char* digest);

    // The crypto library's code of the last failure in this thread (0 if
    // none), truncated to fit a log's %d.
    static int LastErrorCode();

private:
    struct evp_md_ctx_st* m_pCtx;
};

// One-shot digest; false only when the crypto library fails.
bool Sha256Digest(const void* data, std::size_t length, unsigned char* digest);
