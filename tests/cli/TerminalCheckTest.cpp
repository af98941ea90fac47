// Every subcommand's progress follows one terminal check: the install and
// query display and the search's sweep line draw in place for the same
// terminals, fall back to plain lines for the same ones, and keep to the
// terminal's width.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/ProgressDisplay.h"
#include "cli/SweepProgress.h"
#include "cli/TerminalCheck.h"

namespace {

// A pseudo terminal of the given size; its far end is read back.
class PseudoTerminal {
public:
    // The default of 80 columns can be overridden so a test can check width fitting; the row count
    // is fixed at 24.
    explicit PseudoTerminal(unsigned short columns = 80)
    {
        winsize size {};
        size.ws_row = 24;
        size.ws_col = columns;
        // When openpty fails, m_stream stays null, which each test asserts against before use.
        if (openpty(&m_master, &m_slave, nullptr, nullptr, &size) == 0)
            m_stream = fdopen(m_slave, "w");
    }
    // fclose also closes the slave descriptor wrapped by fdopen, so only the master needs an
    // explicit close.
    ~PseudoTerminal()
    {
        if (m_stream)
            std::fclose(m_stream);
        if (m_master >= 0)
            close(m_master);
    }
    std::FILE* Stream() const { return m_stream; }
    // What has been written so far (the terminal's line discipline may turn
    // "\n" into "\r\n").
    std::string Written() const
    {
        std::string text;
        char buffer[4096];
        // Reads until the master has been quiet for 50 ms, so output that arrives in pieces is
        // gathered without blocking forever.
        pollfd p {m_master, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    // Both descriptors start at -1 so the destructor can tell whether openpty ever succeeded.
    int m_master = -1;
    int m_slave = -1;
    std::FILE* m_stream = nullptr;
};

// Sets or unsets TERM for one scope and puts back the earlier value, or its absence, on
// destruction, so cases do not leak into each other.
class ScopedTerm {
public:
    explicit ScopedTerm(const char* value)
    {
        // The old value is copied into m_old before setenv runs, because setenv can invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv("TERM"))
            m_old = old, m_hadOld = true;
        if (value)
            setenv("TERM", value, 1);
        else
            unsetenv("TERM");
    }
    ~ScopedTerm()
    {
        if (m_hadOld)
            setenv("TERM", m_old.c_str(), 1);
        else
            unsetenv("TERM");
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

// Every terminal check has to agree for each TERM value: recognised terminals draw live, while
// "dumb", "unknown", empty and unset fall back to plain lines.
TEST(TerminalCheck, EveryProgressFollowsTerm)
{
    PseudoTerminal terminal;
    ASSERT_NE(terminal.Stream(), nullptr);
    struct Case {
        const char* term;  // null: unset
        bool live;
    } const cases[] = {
        {"xterm-256color", true}, {"linux", true}, {"vt100", true}, {"dumb", false},
        {"unknown", false},       {"", false},     {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        ScopedTerm term(c.term);
        EXPECT_EQ(ProgressStyleFor(terminal.Stream(), terminal.Stream()),
                  c.live ? ProgressStyle::Live : ProgressStyle::Plain);
        EXPECT_EQ(ProgressDisplay::ModeFor(terminal.Stream(), terminal.Stream()),
                  c.live ? ProgressDisplay::Mode::Terminal : ProgressDisplay::Mode::PlainLines);
        EXPECT_EQ(SweepProgressModeFor(terminal.Stream(), false, terminal.Stream()),
                  c.live ? SweepProgressMode::Terminal : SweepProgressMode::PlainLines);
        // Passing true as the second argument turns the sweep progress off, whatever TERM says.
        EXPECT_EQ(SweepProgressModeFor(terminal.Stream(), true, terminal.Stream()), SweepProgressMode::Off);
    }
    // Results into a pipe: plain lines, whatever the terminal.
    ScopedTerm term("xterm");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* pipeStream = fdopen(fds[1], "w");
    ASSERT_NE(pipeStream, nullptr);
    // Here the second stream is a pipe, so even with a capable TERM the progress is plain.
    EXPECT_EQ(ProgressStyleFor(terminal.Stream(), pipeStream), ProgressStyle::Plain);
    EXPECT_EQ(SweepProgressModeFor(terminal.Stream(), false, pipeStream), SweepProgressMode::PlainLines);
    std::fclose(pipeStream);
    close(fds[0]);
}

TEST(TerminalCheck, SweepLineKeepsToTheTerminalWidth)
{
    SweepCounters counters;
    counters.passes = 2;
    counters.pass = 1;
    counters.passTotal = 65534;
    counters.passProbed = 1200;
    counters.answers = 3;
    counters.sending = true;
    counters.rate = 2000;
    // The line is built from fixed counters and must be longer than 40 characters, so that the
    // 30-column case really truncates.
    const std::string line = SweepProgressLine(counters);
    ASSERT_GT(line.size(), 40u);
    for (unsigned short columns : {30, 200}) {
        SCOPED_TRACE(columns);
        PseudoTerminal terminal(columns);
        ASSERT_NE(terminal.Stream(), nullptr);
        auto progress = MakeSweepProgress(terminal.Stream(), SweepProgressMode::Terminal);
        progress->Update(counters);
        // On a narrower terminal the line is cut to columns - 1 characters, 29 for 30 columns; at
        // 200 columns it is written whole.
        const std::string expected = columns < line.size() ? line.substr(0, columns - 1u) : line;
        // Each update starts with a carriage return and an erase-to-end-of-line sequence, so it
        // overwrites the previous line in place.
        EXPECT_EQ(terminal.Written(), "\r\033[K" + expected);
        progress->Finish();
    }
    EXPECT_EQ(FitToWidth("abcdef", 4), "abc");
    // A width of 0 leaves the text as it is rather than emptying it.
    EXPECT_EQ(FitToWidth("abcdef", 0), "abcdef");
}

}  // namespace
