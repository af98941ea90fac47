// The worker pool's contract: no more threads at once than asked for, in
// the order added; Cancel leaves the items not taken unrun; Wait returns
// when every worker has ended, and a worker never waits for new work.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "jobs/WorkerPool.h"

namespace {

using namespace std::chrono_literals;

// Which items ran, in which order, how many at once; items can be held at
// a gate until the test opens it.
class RunLog {
public:
    WorkerPool::Work Item(int id, bool gated)
    {
        return [this, id, gated] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_order.push_back(id);
            m_maxRunning = std::max(m_maxRunning, ++m_running);
            m_changed.notify_all();
            if (gated)
                m_changed.wait_for(lock, 10s, [this] { return m_gateOpen; });
            --m_running;
        };
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gateOpen = true;
        m_changed.notify_all();
    }
    bool WaitForRunning(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_running >= count; });
    }
    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }
    int MaxRunning()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_maxRunning;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_order;
    int m_running = 0;
    int m_maxRunning = 0;
    bool m_gateOpen = false;
};

TEST(WorkerPoolTest, RunsAtMostThreadCountAtOnceAndWaitsForAll)
{
    struct Case {
        int32_t threads;
        int expectedAtOnce;
    };
    for (const Case c : {Case {1, 1}, Case {3, 3}, Case {0, 1}, Case {-1, 1}}) {
        RunLog log;
        WorkerPool pool(c.threads);
        for (int id = 1; id <= 5; ++id)
            pool.Add(log.Item(id, true));
        pool.Add({});  // ignored
        pool.Start();
        ASSERT_TRUE(log.WaitForRunning(c.expectedAtOnce)) << c.threads;
        std::this_thread::sleep_for(20ms);  // room for a worker too many
        log.Open();
        pool.Wait();
        EXPECT_EQ(log.MaxRunning(), c.expectedAtOnce) << c.threads;
        EXPECT_EQ(log.Order().size(), 5u) << c.threads;
        EXPECT_EQ(pool.PendingCount(), 0u);
        if (c.expectedAtOnce == 1) {
            EXPECT_EQ(log.Order(), (std::vector<int> {1, 2, 3, 4, 5}));
        }
    }

    // The workers have ended on the empty list: later work waits for the
    // next start, and the destructor waits for those workers.
    RunLog log;
    {
        WorkerPool pool(2);
        pool.Start();
        pool.Wait();
        pool.Add(log.Item(1, false));
        EXPECT_EQ(pool.PendingCount(), 1u);
        pool.Start();
    }
    EXPECT_EQ(log.Order(), std::vector<int> {1});
}

TEST(WorkerPoolTest, CancelLeavesTheItemsNotTakenUnrun)
{
    // During a run: the item under way ends, the others stay pending; after
    // Wait the pool runs them on its next start.
    RunLog during;
    WorkerPool pool(1);
    for (int id = 1; id <= 3; ++id)
        pool.Add(during.Item(id, true));
    pool.Start();
    ASSERT_TRUE(during.WaitForRunning(1));
    pool.Cancel();
    EXPECT_TRUE(pool.IsCancelled());
    during.Open();
    pool.Wait();
    EXPECT_EQ(during.Order(), std::vector<int> {1});
    EXPECT_EQ(pool.PendingCount(), 2u);
    EXPECT_FALSE(pool.IsCancelled());
    pool.Start();
    pool.Wait();
    EXPECT_EQ(during.Order(), (std::vector<int> {1, 2, 3}));

    // Before the start: nothing runs.
    RunLog before;
    WorkerPool early(2);
    early.Add(before.Item(1, false));
    early.Add(before.Item(2, false));
    early.Cancel();
    early.Start();
    early.Wait();
    EXPECT_TRUE(before.Order().empty());
    EXPECT_EQ(early.PendingCount(), 2u);
}

TEST(WorkerPoolTest, RunEachCallsEveryIndexOnceWithinTheLimit)
{
    std::mutex lock;
    std::vector<int> calls(40, 0);
    int running = 0;
    int most = 0;
    WorkerPool::RunEach(calls.size(), 4, [&](std::size_t i) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++calls[i];
            most = std::max(most, ++running);
        }
        std::this_thread::sleep_for(1ms);
        std::lock_guard<std::mutex> guard(lock);
        --running;
    });
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), 40);
    EXPECT_LE(most, 4);
    WorkerPool::RunEach(0, 4, [](std::size_t) { FAIL(); });
}

// The diagnostic log (UTF-16LE) as ASCII text.
std::string ReadLogAscii(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i + 1] == 0)
            text.push_back(bytes[i]);
    return text;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(WorkerPoolTest, ThreadLoggingNamesEveryWorker)
{
    const DebugSettingsRecord saved = DebugSettings;
    const std::string path = "/tmp/vx_jobs_pool_log_" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    ResetLogStateForTesting();
    DebugSettings.debugMode = DEBUG_MODE_FILE;
    DebugSettings.logFilePath = std::u16string(path.begin(), path.end());
    for (WorkerPool::Logging logging : {WorkerPool::Logging::Threads, WorkerPool::Logging::Off}) {
        WorkerPool pool(2, logging);
        pool.Start();
        pool.Wait();
    }
    DebugSettings = saved;
    ResetLogStateForTesting();

    const std::string log = ReadLogAscii(path);
    std::remove(path.c_str());
    EXPECT_EQ(CountOf(log, "CTaskQueue::Start(): Thread created:0x"), 2u) << log;
    EXPECT_EQ(CountOf(log, "CTaskQueue::CloseAllThreads(): wait for thread 0x"), 2u) << log;
    EXPECT_EQ(CountOf(log, "CTaskQueue::CloseAllThreads(): thread 0x"), 2u) << log;
}

}  // namespace
