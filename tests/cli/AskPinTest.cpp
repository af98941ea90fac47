// Asking for a PIN on the controlling terminal: a child process on a fresh
// pseudo-terminal plays the administrator's session.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cli/InputFile.h"

namespace {

// Reads what the terminal shows until `until` appears or the time is up.
std::string ReadScreen(int master, const std::string& until, std::string screen = std::string())
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    return screen;
}

struct Session {
    std::string screen;       // everything the terminal showed
    std::string childReport;  // what the child wrote to its pipe
    int exitCode = -1;
    bool noPty = false;  // the machine gave no pseudo-terminal
};

// Runs AskSecretOnTerminal in a child whose controlling terminal is a new
// pty; types `typed` once the prompt is shown. The child reports
// "ok:<answer>" or "error:<message>", then whether echo is on again.
Session AskOnPty(const std::string& typed)
{
    Session session;
    int report[2];
    if (pipe(report) != 0)
        return session;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        close(report[0]);
        // A terminal that goes away sends SIGHUP; here the read's end of
        // input is what is tested.
        signal(SIGHUP, SIG_IGN);
        std::string answer, error;
        const bool ok = AskSecretOnTerminal("PIN for 127.0.0.1: ", answer, error);
        termios after {};
        tcgetattr(STDIN_FILENO, &after);
        const std::string text =
            (ok ? "ok:" + answer : "error:" + error) + ((after.c_lflag & ECHO) ? "|echo" : "|quiet");
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        session.noPty = true;
        return session;
    }
    session.screen = ReadScreen(master, "PIN for 127.0.0.1: ");
    if (!typed.empty())
        (void)!write(master, typed.data(), typed.size());
    else
        close(master);  // the session ends without an answer
    int status = 0;
    waitpid(pid, &status, 0);
    if (!typed.empty()) {
        session.screen = ReadScreen(master, "\n", session.screen);
        close(master);
    }
    char buffer[256];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0)
        session.childReport.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    session.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return session;
}

TEST(AskPin, ReadsTheLineWithoutEchoAndRestoresTheTerminal)
{
    const Session s = AskOnPty("4711\n");
    if (s.noPty)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(s.childReport, "ok:4711|echo");
    EXPECT_NE(s.screen.find("PIN for 127.0.0.1: "), std::string::npos);
    EXPECT_EQ(s.screen.find("4711"), std::string::npos) << s.screen;
}

TEST(AskPin, ASessionThatEndsUnansweredGivesNoPin)
{
    const Session s = AskOnPty("");
    if (s.noPty)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(s.childReport.rfind("error:no PIN was entered|", 0), 0u) << s.childReport;
}

TEST(AskPin, WithoutATerminalItSaysSo)
{
    // A child in a session of its own has no controlling terminal.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        setsid();
        std::string answer, error;
        const bool ok = AskSecretOnTerminal("PIN: ", answer, error);
        const std::string text = ok ? "ok" : error;
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    ASSERT_GT(pid, 0);
    waitpid(pid, nullptr, 0);
    char buffer[256] = {};
    const ssize_t got = read(report[0], buffer, sizeof buffer - 1);
    close(report[0]);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "--ask-pin needs a terminal to ask on");
}

}  // namespace
