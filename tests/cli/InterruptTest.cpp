// The two-stage Ctrl-C (and SIGTERM, SIGHUP), in a child process so that the real
// signals and the real exit can be seen.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "cli/Interrupt.h"
#include "harness/TempDir.h"

namespace {

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs the watcher in a child, sends it the signals, and returns the
// child's exit status (-1 when it did not exit normally).
int RunChild(const vx::test::TempDir& dir, int firstSignal, bool second)
{
    const pid_t pid = fork();
    if (pid == 0) {
        InterruptWatcher watcher([&] { std::ofstream(dir.File("cancelled")) << "yes"; },
                                 [&] {
                                     // The quit action runs to its end before the exit.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                     std::ofstream(dir.File("completed")) << "yes";
                                 });
        raise(firstSignal);
        for (int i = 0; i < 200 && !Exists(dir.File("cancelled")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (second)
            raise(SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(second ? 5 : 0));
        // A run that ends after the cancel exits with the signal's status.
        _exit(!watcher.Interrupted() ? 8 : InterruptExitStatus() == 129 ? 9 : 7);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(InterruptWatcher, FirstSignalCancelsSecondCompletesThenExits130)
{
    struct Case {
        int first;
        bool second;
        int exitStatus;
        bool completed;
    } const cases[] = {
        {SIGINT, false, 7, false},   // cancel only; the program goes on
        {SIGTERM, false, 7, false},  // SIGTERM cancels like Ctrl-C
        {SIGINT, true, 130, true},
        {SIGTERM, true, 130, true},
        // A hang-up (an ssh session that drops) stops the run as SIGTERM
        // does, with the report completed, and says so in its status.
        {SIGHUP, false, 9, false},
        {SIGHUP, true, 129, true},
    };
    for (const Case& c : cases) {
        vx::test::TempDir dir("vx_interrupt");
        EXPECT_EQ(RunChild(dir, c.first, c.second), c.exitStatus) << c.first << " " << c.second;
        EXPECT_TRUE(Exists(dir.File("cancelled")));
        EXPECT_EQ(Exists(dir.File("completed")), c.completed);
    }
}

}  // namespace
