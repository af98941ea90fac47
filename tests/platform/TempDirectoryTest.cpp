/*
 * Checks GetTempDirectory. An absolute TMPDIR is used with exactly one trailing slash, and its
 * UTF-8 bytes are converted to UTF-16. An unset, empty or relative value falls back to /tmp/.
 */
#include "platform/TempDirectory.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(TempDirectoryTest, UsesAbsoluteTmpdirElseTmp)
{
    ScopedEnv tmpdir("TMPDIR", nullptr);
    struct Case {
        const char* tmpdir;  // nullptr: unset
        std::u16string expected;
    } cases[] = {
        {nullptr, u"/tmp/"},
        {"", u"/tmp/"},
        {"relative/dir", u"/tmp/"},
        {"/var/tmp", u"/var/tmp/"},
        {"/var/tmp/", u"/var/tmp/"},
        {"/", u"/"},
        {"/home/\xC3\xA9l\xC3\xA8ve", u"/home/\u00E9l\u00E8ve/"},
    };
    for (const Case& c : cases) {
        tmpdir.Set(c.tmpdir);
        EXPECT_EQ(GetTempDirectory(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

}  // namespace
