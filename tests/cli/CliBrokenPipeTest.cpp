// vxinstall-cli with its debugger log on standard error, read by a reader
// that has quit: the run goes on to its normal end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#ifndef VX_CLI_PATH
#error VX_CLI_PATH must name the vxinstall-cli binary
#endif

namespace {

TEST(CliBrokenPipe, AQuitStandardErrorReaderDoesNotEndTheRun)
{
    char dir[] = "/tmp/vx-cli-pipe-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string config = std::string(dir) + "/Tessivar/Orvanta/Install Tool";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "'").c_str()), 0);
    std::ofstream(config + "/1.0.0.0.conf") << "DebugMode=1\n";

    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    close(errPipe[0]);  // the reader is gone before the first line
    const std::string xdg = "XDG_CONFIG_HOME=" + std::string(dir);
    const std::string tmp = "TMPDIR=" + std::string(dir);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The parent's test runner may ignore SIGPIPE; the child starts as a
        // shell would start it.
        signal(SIGPIPE, SIG_DFL);
        dup2(errPipe[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // Nothing listens there: the status request fails at once and logs.
        char* argv[] = {const_cast<char*>(VX_CLI_PATH), const_cast<char*>("status"), const_cast<char*>("127.15.254.77"),
                        nullptr};
        char* envp[] = {const_cast<char*>(xdg.c_str()), const_cast<char*>(tmp.c_str()),
                        const_cast<char*>("VX_ADMIN_ID=admin"), const_cast<char*>("VX_ADMIN_PIN=1234"), nullptr};
        execve(argv[0], argv, envp);
        _exit(127);
    }
    close(errPipe[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the device did not answer
}

}  // namespace
