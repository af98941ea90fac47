// The simulator's command line outside of any device run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(DevSimCommandLine, VersionPrintsNameAndVersionAndExitsZero)
{
    // Single quotes keep a path containing spaces intact through the shell, and 2>&1 brings stderr
    // into the exact comparison below.
    FILE* pipe = ::popen("'" VX_DEVSIM_PATH "' --version 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // pclose returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output, "vxdevsim " VX_VERSION_TEXT "\n");
}

}  // namespace
