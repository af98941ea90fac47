/*
 * Checks FormatLogMessage, which expands a printf-style UTF-16 format with a list of LogArg values
 * into an output string and returns false when a conversion and its argument do not fit. The first
 * test traces flags, widths and edge values to exact text. The second lists inputs that must make
 * the call fail.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

namespace {

struct Formatted {
    const char16_t* format;
    std::u16string expected;
};

// Asserts success first, so a failed format ends the helper before the output is compared.
void ExpectFormats(const Formatted& c, std::initializer_list<LogArg> args)
{
    std::u16string out;
    ASSERT_TRUE(FormatLogMessage(c.format, args, out)) << "format failed";
    EXPECT_EQ(out, c.expected);
}

TEST(LogFormatTest, ConversionsFlagsAndWidths)
{
    const std::u16string name = u"WToA():pOut";
    // %p pads this value with leading zeros to sixteen hex digits, giving 0x00000ABCDEF12345
    // below.
    const void* address = reinterpret_cast<const void*>(uintptr_t(0xABCDEF12345ull));
    ExpectFormats({u"[%04d%02d%02d%02d%02d%02d%03d]", u"[20240131235959007]"}, {2024, 1, 31, 23, 59, 59, 7});
    ExpectFormats({u"(%s) size: %d address: 0x%p\n", u"(WToA():pOut) size: 12 address: 0x00000ABCDEF12345\n"},
                  {name, std::size_t(12), address});
    ExpectFormats({u"0x%p", u"0x0000000000000000"}, {static_cast<const void*>(nullptr)});
    // The int -1 under %x prints as its 32-bit pattern ffffffff, while -1LL under %llx prints all
    // 64 bits.
    ExpectFormats({u"%lx|%x|%X|%#x", u"ff|ffffffff|DEAD|0x10"}, {255ul, -1, 0xDEADu, 16});
    ExpectFormats({u"%llx", u"ffffffffffffffff"}, {-1LL});
    ExpectFormats({u"%d|%d|%u|%i", u"-2147483648|4294967295|7|-3"}, {INT32_MIN, 0xFFFFFFFFu, 7u, -3});
    // With zero padding the sign comes first, so -42 at width 5 becomes -0042. The left-justify
    // flag wins over zero padding and gives "-42  ".
    ExpectFormats({u"[%5d][%-5d][%05d][%-05d][%+d]", u"[   42][42   ][-0042][-42  ][+1]"}, {42, 42, -42, -42, 1});
    ExpectFormats({u"[%6s][%-6s][%.2s]", u"[    ab][ab    ][ab]"}, {u"ab", u"ab", u"abc"});
    ExpectFormats({u"%c%c 100%%", u"A\u4E2D 100%"}, {int('A'), 0x4E2D});
    ExpectFormats({u"%s", u"(null)"}, {static_cast<const char16_t*>(nullptr)});
    ExpectFormats({u"no conversions", u"no conversions"}, {1, 2});  // extra arguments are ignored
    ExpectFormats({u"", u""}, {});
}

TEST(LogFormatTest, MismatchedOrMissingArgumentsFail)
{
    const auto fails = [](const char16_t* format, std::initializer_list<LogArg> args) {
        std::u16string out;
        return !FormatLogMessage(format, args, out);
    };
    EXPECT_TRUE(fails(u"%d", {u"text"}));
    EXPECT_TRUE(fails(u"%s", {5}));
    EXPECT_TRUE(fails(u"%p", {-1}));
    EXPECT_TRUE(fails(u"%x", {static_cast<const void*>(nullptr)}));
    EXPECT_TRUE(fails(u"%c", {0x110000}));
    EXPECT_TRUE(fails(u"%d %d", {1}));
    EXPECT_TRUE(fails(u"%s", {}));
    EXPECT_TRUE(fails(u"%f", {1}));
    // A width taken from an argument is refused even though both arguments are ints.
    EXPECT_TRUE(fails(u"%*d", {3, 4}));
    EXPECT_TRUE(fails(u"trailing %", {}));
    EXPECT_TRUE(fails(u"%99999d", {1}));
}

}  // namespace
