/*
 * Tests the Base64 encoder, the digest-to-hex helpers and the locale-dependent narrow/wide text
 * conversions. Base64Encode is compared with a byte-by-byte reference encoder over seeded random
 * data below, at and past the input limit, including what it leaves in the fixed-size output
 * buffer. A fixture pins the C locale around each conversion test, so replacement characters are
 * predictable and the test that switches to UTF-8 does not leak its locale into later tests.
 */
#include "foundation/Encoding.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Straightforward reference encoder to compare the fast one against.
std::string ReferenceBase64(const std::vector<unsigned char>& data)
{
    // Each group of three input bytes becomes four characters; a missing second or third byte is
    // read as zero and its character is replaced by '='. For "f" (0x66): 0x66 >> 2 = 25 gives 'Z',
    // (0x66 & 3) << 4 = 32 gives 'g', then "==" follows, giving "Zg==".
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < data.size() ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < data.size() ? data[i + 2] : 0;
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += i + 1 < data.size() ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < data.size() ? alphabet[b2 & 63] : '=';
    }
    return out;
}

std::vector<unsigned char> RandomBytes(std::size_t n)
{
    // The fixed seed makes every call of the same length return the same bytes, and a shorter call
    // return a prefix of a longer one, so failures reproduce.
    std::mt19937 rng(12345);
    std::vector<unsigned char> data(n);
    for (auto& b : data)
        b = static_cast<unsigned char>(rng());
    return data;
}

TEST(Base64Test, KnownVectors)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Filling with 'X' makes a missing terminator show up as extra characters in the compared
    // string.
    std::vector<char> out(BASE64_TEXT_BUFFER_SIZE, 'X');
    for (const Case& c : cases) {
        const unsigned length = static_cast<unsigned>(std::strlen(c.input));
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(c.input), length, out.data()),
                  static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(out.data(), c.expected);
    }
    // The expected text uses only '+' and '/', the alphabet's last two characters, which the word
    // vectors above never reach.
    const unsigned char high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64Encode(high, 3, out.data()), 4);
    EXPECT_STREQ(out.data(), "+/+/");
}

TEST(Base64Test, ChunkLimits)
{
    std::vector<char> out(BASE64_TEXT_BUFFER_SIZE, 'X');
    for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(1000), std::size_t(30718),
                          std::size_t(30719), BASE64_MAX_INPUT}) {
        const std::vector<unsigned char> data = RandomBytes(n);
        const std::string expected = ReferenceBase64(data);
        EXPECT_EQ(Base64Encode(data.data(), static_cast<unsigned>(n), out.data()), static_cast<int>(expected.size()));
        EXPECT_EQ(std::string(out.data()), expected) << n;
    }
    // The largest allowed input encodes to 40960 characters, as asserted below, so this byte is
    // its terminator and must lie inside the buffer.
    EXPECT_EQ(out[40960], '\0');

    // A short text after a full one: nothing of the longer text stays in the buffer.
    const std::vector<unsigned char> full = RandomBytes(BASE64_MAX_INPUT);
    // Each round first writes a maximal text. After the short encode, every byte past the returned
    // length must be NUL, so the encoder clears the rest of the buffer rather than only
    // terminating. With n = 0 the length is 0 and the whole buffer must be NUL.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(4)}) {
        ASSERT_EQ(Base64Encode(full.data(), static_cast<unsigned>(full.size()), out.data()), 40960);
        const int length = Base64Encode(full.data(), static_cast<unsigned>(n), out.data());
        ASSERT_GE(length, 0);
        EXPECT_TRUE(std::all_of(out.begin() + length, out.end(), [](char c) { return c == '\0'; })) << n;
    }

    // Any input longer than BASE64_MAX_INPUT makes Base64Encode return -1.
    for (std::size_t n : {BASE64_MAX_INPUT + 1, BASE64_MAX_INPUT + 2, BASE64_MAX_INPUT + 3, std::size_t(100000)}) {
        const std::vector<unsigned char> data = RandomBytes(n);
        EXPECT_EQ(Base64Encode(data.data(), static_cast<unsigned>(n), out.data()), -1) << n;
        // A partial text that stays inside the buffer and is terminated.
        EXPECT_EQ(out[BASE64_TEXT_BUFFER_SIZE - 1], '\0');
        // The buffer still holds the first 40960 characters of the full encoding, which is the
        // most that fits.
        EXPECT_EQ(std::string(out.data()), ReferenceBase64(data).substr(0, 40960)) << n;
    }
}

// A 32-byte digest becomes 64 lowercase hex digits plus a NUL, first byte first. A null output
// pointer makes DigestToHex return false.
TEST(DigestToHexTest, LowerCaseInByteOrder)
{
    char out[65];
    unsigned char digest[32] = {};
    ASSERT_TRUE(DigestToHex(out, digest));
    EXPECT_EQ(std::string(out), std::string(64, '0'));
    std::fill(std::begin(digest), std::end(digest), 0xAB);
    ASSERT_TRUE(DigestToHex(out, digest));
    std::string ab;
    for (int i = 0; i < 32; ++i)
        ab += "ab";
    EXPECT_EQ(std::string(out), ab);
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(i * 8 + 1);
    ASSERT_TRUE(DigestToHex(out, digest));
    // With byte i = i * 8 + 1, bytes 0 to 3 are 1, 9, 17 and 25, printed as "01", "09", "11" and
    // "19".
    EXPECT_EQ(std::string(out, 8), "01091119");
    // Bytes 28 to 31 are 225, 233, 241 and 249, printed as "e1e9f1f9".
    EXPECT_EQ(std::string(out + 56), "e1e9f1f9");
    EXPECT_FALSE(DigestToHex(nullptr, digest));
}

TEST(DigestToHexTest, Sha256HexOfKnownTexts)
{
    // These are the standard SHA-256 digests of the empty text and of "abc".
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Every byte counts, NUL included.
    EXPECT_EQ(Sha256Hex(std::string("ab\0c", 4)).size(), 64u);
    EXPECT_NE(Sha256Hex(std::string("ab\0c", 4)), Sha256Hex("ab"));
}

// Setting "C" both before and after each test keeps the UTF-8 test's locale from reaching later
// tests in the process.
class AnsiConversionTest : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(AnsiConversionTest, EmptyAndAsciiRoundTrip)
{
    char16_t* wide = nullptr;
    // AToW returns the number of char16_t it writes including the terminator, so "" gives 1 and
    // "admin" gives 6. The buffer it allocates is released with FreeMemWithComment.
    ASSERT_EQ(AToW("", &wide), 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], u'\0');
    FreeMemWithComment(u"Test():wide", wide);

    ASSERT_EQ(AToW("admin", &wide), 6);
    EXPECT_EQ(std::u16string(wide), u"admin");
    FreeMemWithComment(u"Test():wide", wide);

    char* narrow = nullptr;
    // WToA counts the same way: "1234" plus its NUL gives 5.
    ASSERT_EQ(WToA(u"1234", &narrow), 5);
    EXPECT_STREQ(narrow, "1234");
    FreeMemWithComment(u"Test():narrow", narrow);

    // Both outputs start as "old" to show they are replaced, not appended to.
    std::string a = "old";
    ASSERT_TRUE(WstringToAstring(u"", a));
    EXPECT_EQ(a, "");
    std::u16string w = u"old";
    ASSERT_TRUE(AstringToWstring(std::string("x"), w));
    EXPECT_EQ(w, u"x");
}

TEST_F(AnsiConversionTest, UnmappableTextIsReplacedNotRefused)
{
    std::string narrow;
    // In the C locale, each character without a narrow form becomes '?' and the call still reports
    // success.
    ASSERT_TRUE(WstringToAstring(u"p\u00EEn\u4E2D", narrow));
    EXPECT_EQ(narrow, "p?n?");
    std::u16string wide;
    // The byte 0xEE has no character in the C locale and becomes U+FFFD.
    ASSERT_TRUE(AstringToWstring("p\xEEn", wide));
    EXPECT_EQ(wide, u"p\uFFFDn");
}

TEST_F(AnsiConversionTest, NullSourceFailsAndLeavesOutputAlone)
{
    // The sentinel is never dereferenced; it only has to come back unchanged. A null source makes
    // AToW return 0 without writing the output pointer.
    char16_t* wide = reinterpret_cast<char16_t*>(0x1);
    EXPECT_EQ(AToW(nullptr, &wide), 0);
    EXPECT_EQ(wide, reinterpret_cast<char16_t*>(0x1));
    std::u16string out = u"unchanged";
    EXPECT_FALSE(AstringToWstring(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(out, u"unchanged");
}

TEST_F(AnsiConversionTest, Utf8LocaleConvertsNonAscii)
{
    // The test is skipped rather than failed where the platform lacks this locale, and TearDown
    // restores "C" either way.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "C.UTF-8 locale not available";
    std::string narrow;
    ASSERT_TRUE(WstringToAstring(u"\u00E9\u4E2D", narrow));
    EXPECT_EQ(narrow, "\xC3\xA9\xE4\xB8\xAD");
    std::u16string wide;
    ASSERT_TRUE(AstringToWstring(narrow, wide));
    EXPECT_EQ(wide, u"\u00E9\u4E2D");
}

}  // namespace
