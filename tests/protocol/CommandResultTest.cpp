// The results of the installer service's commands: their numbers, which the
// log and the command line show, and what they mean for people.
#include <gtest/gtest.h>

#include "protocol/CommandResult.h"
#include "protocol/OVDevice.h"

namespace {

TEST(CommandResult, NumbersAndTexts)
{
    struct Case {
        CommandResult result;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {CommandResult::Success, 0, "ok"},
        {CommandResult::LoginFailed, 1, "log-in failed (administrator ID or PINs rejected)"},
        {CommandResult::MissingField, 2, "reply lacks an expected field"},
        {CommandResult::Failure, -1, "reply not understood or command refused"},
        {CommandResult::HttpFailure, -3, "no connection to the device's installer service"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandResultCode(c.result), c.code);
        EXPECT_STREQ(CommandResultText(c.result), c.text) << c.code;
        // An installation that ends on a command's result reports the same number.
        EXPECT_EQ(static_cast<int>(InstallResultFromCommand(c.result)), c.code);
    }
}

}  // namespace
