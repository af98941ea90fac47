#include "platform/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(TempDirectoryTest, UsesAbsoluteTmpdirElseTmp)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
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
        if (c.tmpdir)
            setenv("TMPDIR", c.tmpdir, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(GetTempDirectory(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
