#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/ProgressDisplay.h"
#include "harness/TempDir.h"

namespace {

// A memory stream whose text can be read back after each step.
class MemoryStream {
public:
    MemoryStream() : m_stream(open_memstream(&m_buffer, &m_size)) {}
    ~MemoryStream()
    {
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    std::FILE* get() const { return m_stream; }
    std::string Text()
    {
        std::fflush(m_stream);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_stream;
};

using Mode = ProgressDisplay::Mode;
using Clock = ProgressDisplay::Clock;
using std::chrono::seconds;

constexpr uint64_t kChunk = INSTALL_CHUNK_BYTES;

TEST(ProgressDisplay, ShowsBytesPercentAndCountsAndErasesAtTheEnd)
{
    MemoryStream out;
    MemoryStream results;
    // Two devices of a three-device run, a package of four chunks.
    ProgressDisplay display(out.get(), Mode::Terminal, 3, 4 * kChunk, results.get());
    display.OnUploadStarted(u"127.15.0.10", 4);
    display.OnChunkDone(u"127.15.0.10", 1, 4);
    display.OnUploadStarted(u"127.15.0.2", 4);
    const std::string lines = display.Lines(Clock::now());
    // Numeric order: .2 before .10; then done/running/queued.
    EXPECT_EQ(lines.find("  127.15.0.2  0 B of 120 KiB  0%"), 0u) << lines;
    EXPECT_NE(lines.find("\n  127.15.0.10  30 KiB of 120 KiB  25%"), std::string::npos) << lines;
    EXPECT_NE(lines.find("0 of 3 devices done, 2 running, 1 queued; 0:00 elapsed"), std::string::npos) << lines;

    display.OnDeviceFinished(u"127.15.0.10", "127.15.0.10  result");
    EXPECT_EQ(results.Text(), "127.15.0.10  result\n");  // at once, on its own stream
    EXPECT_NE(display.Lines().find("1 of 3 devices done, 1 running, 1 queued"), std::string::npos);

    const std::size_t before = out.Text().size();
    display.Finish();
    // Up over the two lines drawn last, then clear to the end.
    EXPECT_EQ(out.Text().substr(before), "\x1b[2F\x1b[J");
    display.OnChunkDone(u"127.15.0.2", 1, 4);
    EXPECT_EQ(out.Text().size(), before + 7);  // nothing more after Finish
}

// A clock the test moves by hand.
class FakeClock {
public:
    Clock::time_point operator()() const { return m_now; }
    void Advance(std::chrono::milliseconds step) { m_now += step; }
    std::function<Clock::time_point()> Function()
    {
        return [this] { return m_now; };
    }

private:
    Clock::time_point m_now = Clock::time_point {} + std::chrono::hours(1);
};

TEST(ProgressDisplay, RateWaitingAndTimeLeft)
{
    MemoryStream out;
    FakeClock clock;
    ProgressDisplay display(out.get(), Mode::Off, 2, 10 * kChunk);
    display.SetClockForTesting(clock.Function());
    display.OnUploadStarted(u"127.15.0.1", 10);
    for (uint64_t chunk = 1; chunk <= 5; ++chunk) {
        clock.Advance(seconds(1));
        display.OnChunkDone(u"127.15.0.1", chunk, 10);
    }
    // Just after a chunk: no waiting marker.
    EXPECT_EQ(display.Lines(clock()).find("waiting"), std::string::npos);
    // 150 KiB in 5 s; 150 KiB left on this device and 300 KiB queued.
    const std::string status = display.StatusLine(clock());
    EXPECT_NE(status.find("0:05 elapsed, about 0:15 left"), std::string::npos) << status;
    // Four quiet seconds later the device is making us wait.
    const std::string later = display.Lines(clock() + seconds(4));
    EXPECT_NE(later.find("150 KiB of 300 KiB  50%  waiting 4 s"), std::string::npos) << later;
    // Once nothing has moved for the whole window, no figure but the stall.
    const std::string stalled = display.StatusLine(clock() + seconds(8));
    EXPECT_NE(stalled.find("0:13 elapsed, stalled: nothing sent for 0:08"), std::string::npos) << stalled;
    EXPECT_EQ(stalled.find("left"), std::string::npos) << stalled;
}

// After a cancel the devices no worker took up are no longer queued, and
// the time left covers only the devices still running.
TEST(ProgressDisplay, CancelledDevicesAreNotQueuedNorInTheTimeLeft)
{
    MemoryStream out;
    FakeClock clock;
    ProgressDisplay display(out.get(), Mode::Off, 5, 10 * kChunk);
    display.SetClockForTesting(clock.Function());
    std::size_t queued = 2;
    display.SetQueuedProbe([&queued] { return queued; });
    // Two devices upload, a third logs in, two wait for a worker.
    display.OnUploadStarted(u"127.15.0.1", 10);
    display.OnUploadStarted(u"127.15.0.2", 10);
    for (uint64_t chunk = 1; chunk <= 4; ++chunk) {
        clock.Advance(seconds(1));
        display.OnChunkDone(u"127.15.0.1", chunk, 10);
        display.OnChunkDone(u"127.15.0.2", chunk, 10);
    }
    // 2 chunks a second; 12 chunks left on the two, 30 on the other three.
    EXPECT_EQ(display.StatusLine(clock()), "0 of 5 devices done, 3 running, 2 queued; 0:04 elapsed, about 0:21 left");

    display.OnCancelled();
    // The one logging in still runs: 12 + 10 chunks.
    EXPECT_EQ(display.StatusLine(clock()),
              "0 of 5 devices done, 3 running, 2 not starting; 0:04 elapsed, about 0:11 left");

    // The never started are reported at the end, once the others are done.
    for (const char16_t* address : {u"127.15.0.1", u"127.15.0.2", u"127.15.0.3", u"127.15.0.4", u"127.15.0.5"})
        display.OnDeviceFinished(address);
    EXPECT_EQ(display.StatusLine(clock()), "5 of 5 devices done, 0 running, 0 not starting; 0:04 elapsed");
}

// identify and status over a range: addresses done of the total, how many
// answered as wanted, and the time left from the recent rate.
TEST(ProgressDisplay, QueriesCountAddressesAndWhatTheyFound)
{
    MemoryStream out;
    FakeClock clock;
    ProgressDisplay display(out.get(), Mode::Off, 10, "identified");
    display.SetClockForTesting(clock.Function());
    std::size_t queued = 3;
    display.SetQueuedProbe([&queued] { return queued; });
    for (bool identified : {true, false, true}) {
        clock.Advance(seconds(1));
        display.OnQueryFinished(identified);
    }
    EXPECT_EQ(display.StatusLine(clock()),
              "3 of 10 addresses done, 2 identified, 4 running, 3 queued; 0:03 elapsed, about 0:07 left");
    queued = 0;
    EXPECT_EQ(display.StatusLine(clock()).find("3 of 10 addresses done, 2 identified, 7 running; 0:03 elapsed"), 0u);
    // Nothing answered for the whole window: no figure that stays put.
    const std::string stalled = display.StatusLine(clock() + seconds(20));
    EXPECT_NE(stalled.find("stalled: no answer for 0:20"), std::string::npos) << stalled;
}

TEST(ProgressDisplay, NeverTallerThanTheTerminal)
{
    MemoryStream out;
    ProgressDisplay many(out.get(), Mode::Off, 16, kChunk);
    for (int i = 1; i <= 16; ++i) {
        const std::string a = "127.15.0." + std::to_string(i);
        many.OnUploadStarted(std::u16string(a.begin(), a.end()), 1);
    }
    struct Case {
        int rows;
        std::size_t lines;
        bool restLine;
    };
    for (const Case& c : {Case {10, 9, true}, Case {40, 17, false}, Case {3, 2, true}, Case {2, 1, false}}) {
        const std::string text = many.Lines(Clock::now(), c.rows, 30);
        std::size_t count = 0;
        std::size_t widest = 0;
        std::size_t from = 0;
        for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
            ++count;
            widest = std::max(widest, nl - from);
        }
        EXPECT_EQ(count, c.lines) << c.rows << "\n" << text;
        EXPECT_LT(widest, 30u) << text;
        EXPECT_EQ(text.find("more running") != std::string::npos, c.restLine) << c.rows << "\n" << text;
    }
    EXPECT_NE(many.Lines(Clock::now(), 10, 0).find("... and 9 more running"), std::string::npos);
}

TEST(ProgressDisplay, PlainAndOffModesDrawNoCursorControl)
{
    for (Mode mode : {Mode::Off, Mode::PlainLines}) {
        MemoryStream out;
        MemoryStream results;
        ProgressDisplay display(out.get(), mode, 2, kChunk, results.get());
        display.StartTicker(std::chrono::milliseconds(50));
        display.OnUploadStarted(u"127.15.0.1", 2);
        display.OnChunkDone(u"127.15.0.1", 1, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(180));
        display.OnDeviceFinished(u"127.15.0.1", "line");
        display.Finish();
        const std::string text = out.Text();
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(results.Text(), "line\n");
        if (mode == Mode::Off)
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find("0 of 2 devices done, 1 running, 1 queued"), std::string::npos) << text;
    }
}

// The block is drawn only when the results go to a terminal too: results
// into a pipe (| tee), a FIFO or a socket may reach the same screen, and a
// block redrawn in place would cut into them.
TEST(ProgressDisplay, ModeFollowsTheTerminal)
{
    // A memory stream is no terminal.
    MemoryStream out;
    EXPECT_EQ(ProgressDisplay::ModeFor(out.get(), nullptr), Mode::PlainLines);

    setenv("TERM", "xterm", 1);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(ProgressDisplay::IsTerminal(slave));

    vx::test::TempDir dir("vx_progress_mode");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    int pipeFds[2];
    int socketFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socketFds), 0);
    const int fifo = open(dir.File("fifo").c_str(), O_RDWR);
    const int file = open(dir.File("file").c_str(), O_RDWR | O_CREAT, 0600);
    const int devNull = open("/dev/null", O_WRONLY);  // a character device, no terminal
    ASSERT_GE(fifo, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(devNull, 0);
    struct Case {
        const char* name;
        int resultFd;
        Mode mode;
    } const cases[] = {
        {"terminal", slave, Mode::Terminal}, {"pipe", pipeFds[1], Mode::PlainLines},
        {"FIFO", fifo, Mode::PlainLines},    {"socket", socketFds[0], Mode::PlainLines},
        {"file", file, Mode::PlainLines},    {"/dev/null", devNull, Mode::PlainLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* results = fdopen(dup(c.resultFd), "w");
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(ProgressDisplay::IsTerminal(c.resultFd), c.mode == Mode::Terminal);
        EXPECT_EQ(ProgressDisplay::ModeFor(terminal, results), c.mode);
        // Nor is progress that does not go to a terminal drawn in place.
        EXPECT_EQ(ProgressDisplay::ModeFor(results, terminal), c.mode);
        std::fclose(results);
    }
    // A terminal without cursor control gets the plain lines.
    setenv("TERM", "dumb", 1);
    EXPECT_EQ(ProgressDisplay::ModeFor(terminal, terminal), Mode::PlainLines);
    for (int fd : {pipeFds[0], pipeFds[1], socketFds[0], socketFds[1], fifo, file, devNull, master})
        close(fd);
    std::fclose(terminal);
}

TEST(ProgressDisplay, WorkersReportingAtOnce)
{
    MemoryStream out;
    MemoryStream results;
    ProgressDisplay display(out.get(), Mode::Terminal, 4, 50 * kChunk, results.get());
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&display, w] {
            const std::u16string address = u"127.15.0." + std::u16string(1, static_cast<char16_t>(u'1' + w));
            display.OnUploadStarted(address, 50);
            for (uint64_t c = 1; c <= 50; ++c)
                display.OnChunkDone(address, c, 50);
            display.OnDeviceFinished(address, "done");
        });
    }
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(display.Lines().find("4 of 4 devices done, 0 running, 0 queued"), 0u);
    EXPECT_EQ(results.Text(), "done\ndone\ndone\ndone\n");
}

TEST(ProgressDisplay, NoticeGoesAboveTheProgressLines)
{
    MemoryStream out;
    ProgressDisplay display(out.get(), Mode::Terminal, 1, 3 * kChunk);
    display.OnUploadStarted(u"127.15.0.1", 3);
    const std::size_t before = out.Text().size();
    display.Notice("cancelling");
    const std::string text = out.Text().substr(before);
    EXPECT_EQ(text.find("\x1b[2F\x1b[Jcancelling\n  127.15.0.1  0 B of 90 KiB  0%\n0 of 1 devices done"), 0u) << text;

    MemoryStream quietOut;
    ProgressDisplay quiet(quietOut.get(), Mode::Off, 1);
    quiet.Notice("cancelling");
    EXPECT_EQ(quietOut.Text(), "cancelling\n");
}

TEST(ProgressDisplay, ByteAndDurationTexts)
{
    EXPECT_EQ(ByteCountText(12), "12 B");
    EXPECT_EQ(ByteCountText(30720), "30 KiB");
    EXPECT_EQ(ByteCountText(1536 * 1024), "1.5 MiB");
    EXPECT_EQ(DurationText(seconds(42)), "0:42");
    EXPECT_EQ(DurationText(seconds(3723)), "1:02:03");
}

}  // namespace
