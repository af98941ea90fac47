#include "platform/BrokenPipe.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child whose standard error is a pipe without a reader;
// returns the child's wait status.
template <class Body>
int RunWithQuitStandardErrorReader(Body body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    close(fds[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], STDERR_FILENO);
        body();
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(BrokenPipe, DebuggerOutputToAQuitReaderEndsOnlyThatOutput)
{
    const int status = RunWithQuitStandardErrorReader([] {
        IgnoreBrokenPipe();
        for (int i = 0; i < 3; ++i)
            OutputDebugText(u"line\n");
        // Still writable elsewhere: the process lives on.
        _exit(7);
    });
    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7);

    // The fault itself, for contrast: without the call the signal kills.
    const int unguarded = RunWithQuitStandardErrorReader([] { OutputDebugText(u"line\n"); });
    ASSERT_TRUE(WIFSIGNALED(unguarded));
    EXPECT_EQ(WTERMSIG(unguarded), SIGPIPE);
}

}  // namespace
