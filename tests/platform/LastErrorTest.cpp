/*
 * Checks that looking up system error text leaves errno unchanged and gives distinct, non-empty
 * text, even for an unknown code. It also checks that LastErrorGuard saves errno on entry and
 * restores it when its scope ends.
 */
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(LastErrorTest, SystemTextLeavesErrnoAlone)
{
    errno = EACCES;
    const std::u16string text = GetSystemErrorText(ENOENT);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(GetSystemErrorText(ENOENT), GetSystemErrorText(EACCES));
    EXPECT_FALSE(GetSystemErrorText(987654).empty());
}

TEST(LastErrorTest, GuardRestoresErrno)
{
    SetLastErrorCode(ETIMEDOUT);
    {
        LastErrorGuard guard;
        EXPECT_EQ(guard.Saved(), ETIMEDOUT);
        errno = EINVAL;
    }
    EXPECT_EQ(GetLastErrorCode(), ETIMEDOUT);
}

}  // namespace
