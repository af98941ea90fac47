/*
 * Tests the SHA-256 helpers. The free function writes a 64-digit lowercase hex digest plus a NUL
 * into a 65-byte buffer, and rejects bad input. The Encrypt class must acquire its provider
 * through GetCSP before GenerateHash works, and reports misuse through the last-error code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/LastError.h"
#include "protocol/Encrypt.h"

namespace {

std::string Hex(const std::string& text)
{
    char out[65];
    // The 'x' fill makes any hex position the function left unwritten show up in the compared
    // text.
    std::memset(out, 'x', sizeof out);
    if (!GetSHA256EncryptedPSWA(text.c_str(), text.size(), out))
        return "<failed>";
    return std::string(out);
}

TEST(Sha256Hex, KnownDigests)
{
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Exactly the PIN's bytes: no terminator, no salt.
    EXPECT_EQ(Hex("1234"), "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");
}

TEST(Sha256Hex, RefusesEmptyNullAndUnterminatedText)
{
    char out[65] = {};
    EXPECT_FALSE(GetSHA256EncryptedPSWA("", 0, out));
    EXPECT_FALSE(GetSHA256EncryptedPSWA(nullptr, 4, out));
    EXPECT_FALSE(GetSHA256EncryptedPSWA("1234", 4, nullptr));
    const char unterminated[3] = {'a', 'b', 'c'};
    // With length 1 the function looks at two bytes for a terminator; the array has no NUL there,
    // so it refuses.
    EXPECT_FALSE(GetSHA256EncryptedPSWA(unterminated, 1, out));  // looks at 2 bytes, finds no NUL
    // The text ends at its first NUL.
    const char embedded[] = "ab\0cd";
    // Hashing stops at the embedded NUL, so the length argument of 5 does not pull in "cd".
    ASSERT_TRUE(GetSHA256EncryptedPSWA(embedded, 5, out));
    EXPECT_EQ(std::string(out), Hex("ab"));
}

TEST(EncryptClass, ReportsMisuseThroughTheLastError)
{
    unsigned char digest[32];
    Encrypt encrypt;
    SetLastErrorCode(0);
    EXPECT_FALSE(encrypt.GenerateHash(reinterpret_cast<const unsigned char*>("a"), 1, digest));
    EXPECT_EQ(GetLastErrorCode(), ENCRYPT_ERROR_NOT_READY);

    // Only after GetCSP does parameter checking come into play, so a null buffer now gives
    // INVALID_PARAMETER instead of NOT_READY.
    encrypt.GetCSP();
    ASSERT_TRUE(encrypt.m_hCryptProv);
    EXPECT_FALSE(encrypt.GenerateHash(nullptr, 1, digest));
    EXPECT_EQ(GetLastErrorCode(), ENCRYPT_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(encrypt.GenerateHash(reinterpret_cast<const unsigned char*>("abc"), 3, digest));
    // The first and last bytes match the hex digest of "abc" checked above.
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    encrypt.ReleaseCSP();
    EXPECT_FALSE(encrypt.m_hCryptProv);
}

}  // namespace
