#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/ProgressDisplay.h"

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

TEST(ProgressDisplay, ShowsRunningDevicesAndErasesThemAtTheEnd)
{
    MemoryStream out;
    ProgressDisplay display(out.get(), true, 3);
    display.OnUploadStarted(u"127.15.0.2", 4);
    display.OnChunkDone(u"127.15.0.2", 1, 4);
    display.OnUploadStarted(u"127.15.0.1", 2);
    EXPECT_EQ(display.Lines(),
              "  127.15.0.1  0 of 2 chunks sent\n"
              "  127.15.0.2  1 of 4 chunks sent\n"
              "0 of 3 devices done\n");
    display.OnDeviceFinished(u"127.15.0.2");
    EXPECT_EQ(display.Lines(),
              "  127.15.0.1  0 of 2 chunks sent\n"
              "1 of 3 devices done\n");
    const std::size_t before = out.Text().size();
    display.Finish();
    // Up over the two lines drawn last, then clear to the end.
    EXPECT_EQ(out.Text().substr(before), "\x1b[2F\x1b[J");
    display.OnChunkDone(u"127.15.0.1", 1, 2);
    EXPECT_EQ(out.Text().size(), before + 7);  // nothing more after Finish
}

TEST(ProgressDisplay, QuietWhenNotATerminal)
{
    MemoryStream out;
    ProgressDisplay display(out.get(), false, 2);
    display.OnUploadStarted(u"127.15.0.1", 2);
    display.OnChunkDone(u"127.15.0.1", 1, 2);
    display.OnDeviceFinished(u"127.15.0.1");
    display.Finish();
    EXPECT_EQ(out.Text(), "");
}

TEST(ProgressDisplay, WorkersReportingAtOnce)
{
    MemoryStream out;
    ProgressDisplay display(out.get(), true, 4);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&display, w] {
            const std::u16string address = u"127.15.0." + std::u16string(1, static_cast<char16_t>(u'1' + w));
            display.OnUploadStarted(address, 50);
            for (uint64_t c = 1; c <= 50; ++c) display.OnChunkDone(address, c, 50);
            display.OnDeviceFinished(address);
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(display.Lines(), "4 of 4 devices done\n");
}

}  // namespace

namespace {

TEST(ProgressDisplay, NoticeGoesAboveTheProgressLines)
{
    MemoryStream out;
    ProgressDisplay display(out.get(), true, 1);
    display.OnUploadStarted(u"127.15.0.1", 3);
    const std::size_t before = out.Text().size();
    display.Notice("cancelling");
    EXPECT_EQ(out.Text().substr(before),
              "\x1b[2F\x1b[Jcancelling\n"
              "  127.15.0.1  0 of 3 chunks sent\n"
              "0 of 1 devices done\n");

    MemoryStream quietOut;
    ProgressDisplay quiet(quietOut.get(), false, 1);
    quiet.Notice("cancelling");
    EXPECT_EQ(quietOut.Text(), "cancelling\n");
}

}  // namespace
