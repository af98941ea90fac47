/*
 * Exercises CTaskQueue with fake tasks that record into a shared RunLog when they begin and end,
 * and that can be held at a gate until the test opens it. Tasks are added as raw pointers into a
 * vector the test owns. The queue is then started, and its workers are waited for through CloseAll
 * under the queue's thread lock. The tests check run order, how many tasks run at once, which
 * tasks stay pending after Stop, how the worker count follows the settings, and what the
 * diagnostic log records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "jobs/TaskQueue.h"

namespace {

using namespace std::chrono_literals;

// Shared record of which tasks ran, in which order, and how many at once.
class RunLog {
public:
    // Called at the start of each task. The notify here is what wakes WaitForRunning.
    void Begin(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_order.push_back(id);
        ++m_running;
        m_maxRunning = std::max(m_maxRunning, m_running);
        m_changed.notify_all();
    }
    void End()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }
    // Blocks a task until Open() (or a generous safety time-out).
    void WaitAtGate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate returns at once if Open already ran, and the 10 s limit lets a broken test
        // end instead of hanging.
        m_changed.wait_for(lock, 10s, [this] { return m_gateOpen; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gateOpen = true;
        m_changed.notify_all();
    }
    // Returns false only when fewer than count tasks are running after 10 s.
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
    int Running()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_order;
    int m_running = 0;
    int m_maxRunning = 0;
    bool m_gateOpen = false;
};

class FakeTask : public CTask {
public:
    FakeTask(RunLog& log, int id, bool gated) : m_log(log), m_id(id), m_gated(gated) {}
    void Run() override
    {
        m_log.Begin(m_id);
        if (m_gated)
            m_log.WaitAtGate();
        m_log.End();
    }

private:
    RunLog& m_log;
    int m_id;
    bool m_gated;
};

// The queue keeps the raw pointers that AddAll hands it, so the returned vector must not grow or
// be destroyed while the queue can still run its tasks.
std::vector<FakeTask> MakeTasks(RunLog& log, int count, bool gated)
{
    std::vector<FakeTask> tasks;
    tasks.reserve(count);
    for (int i = 1; i <= count; ++i)
        tasks.emplace_back(log, i, gated);
    return tasks;
}

void AddAll(CTaskQueue& queue, std::vector<FakeTask>& tasks)
{
    for (FakeTask& task : tasks)
        queue.AddTask(&task);
}

// Waits for the workers as the installation job does, under the thread lock.
void CloseAll(CTaskQueue& queue)
{
    std::lock_guard<std::mutex> threads(queue.ThreadLock());
    queue.CloseAllThreads();
}

void RunToEnd(CTaskQueue& queue)
{
    queue.Start();
    CloseAll(queue);
}

TEST(TaskQueueTest, EmptyQueueEndsAtOnce)
{
    CTaskQueue queue(2);
    // With no tasks, the workers find nothing to take and CloseAll returns without Stop ever being
    // called.
    RunToEnd(queue);
    EXPECT_TRUE(queue.PendingTasks().empty());
    EXPECT_FALSE(queue.IsStopped());
}

// The diagnostic log (UTF-16LE) as ASCII text, for the lines of a test.
std::string ReadLogAscii(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    // Keeps each low byte whose high byte is zero. ASCII survives, other units (including a
    // byte-order mark) are dropped, and an odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i + 1] == 0)
            text.push_back(bytes[i]);
    }
    return text;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Searching again from at + 1 means overlapping matches are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(TaskQueueTest, StartAndCloseLogEveryWorker)
{
    const DebugSettingsRecord saved = DebugSettings;
    // The process id keeps parallel test runs from sharing a file. Any stale file is removed so
    // that only this run's lines are counted.
    const std::string path = "/tmp/vx_jobs_queue_log_" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    // Resetting the log state makes the logger take up the new file path, and the reset afterwards
    // makes it let go of that path.
    ResetLogStateForTesting();
    DebugSettings.debugMode = DEBUG_MODE_FILE;
    DebugSettings.logFilePath = std::u16string(path.begin(), path.end());
    {
        // The inner scope destroys the queue while file logging is still on, so everything the
        // queue logs reaches the file before the settings are restored.
        CTaskQueue queue(2);
        RunToEnd(queue);
    }
    DebugSettings = saved;
    ResetLogStateForTesting();

    const std::string log = ReadLogAscii(path);
    std::remove(path.c_str());
    EXPECT_EQ(CountOf(log, "CTaskQueue::Start(): Thread created:0x"), 2u) << log;
    EXPECT_EQ(CountOf(log, "CTaskQueue::CloseAllThreads(): wait for thread 0x"), 2u) << log;
    EXPECT_EQ(CountOf(log, " complete"), 4u) << log;
}

TEST(TaskQueueTest, OneWorkerRunsTasksInOrderOneAtATime)
{
    RunLog log;
    auto tasks = MakeTasks(log, 3, false);
    CTaskQueue queue(1);
    AddAll(queue, tasks);
    // A null task is not queued, so the pending count stays at 3.
    queue.AddTask(nullptr);
    EXPECT_EQ(queue.PendingTasks().size(), 3u);

    RunToEnd(queue);
    EXPECT_EQ(log.Order(), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(log.MaxRunning(), 1);
    EXPECT_TRUE(queue.PendingTasks().empty());
}

TEST(TaskQueueTest, WorkersRunTasksSideBySide)
{
    for (int workers : {2, 4}) {
        SCOPED_TRACE(workers);
        RunLog log;
        auto tasks = MakeTasks(log, 6, true);
        CTaskQueue queue(workers);
        AddAll(queue, tasks);
        queue.Start();
        ASSERT_TRUE(log.WaitForRunning(workers));
        // The pause gives a worker beyond the limit time to start another task, which the exact
        // count below would catch.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(log.Running(), workers);
        log.Open();
        CloseAll(queue);
        EXPECT_EQ(log.Order().size(), 6u);
        EXPECT_EQ(log.MaxRunning(), workers);
    }
}

TEST(TaskQueueTest, ThreadCountComesFromSettingsWithOneAtLeast)
{
    const int32_t saved = DebugSettings.maxThreadCount;
    const struct {
        int32_t setting;
        int32_t workers;
    } cases[] = {{1, 1}, {2, 2}, {8, 8}, {0, 1}, {-1, 1}};
    for (const auto& c : cases) {
        DebugSettings.maxThreadCount = c.setting;
        // The cases 0 and -1 show that a setting below one still gives one worker.
        CTaskQueue queue;
        EXPECT_EQ(queue.ThreadCount(), c.workers) << "setting " << c.setting;
    }
    DebugSettings.maxThreadCount = saved;

    // A queue keeps the count it was built with.
    DebugSettings.maxThreadCount = 3;
    CTaskQueue queue;
    DebugSettings.maxThreadCount = 5;
    EXPECT_EQ(queue.ThreadCount(), 3);
    DebugSettings.maxThreadCount = saved;
}

TEST(TaskQueueTest, WorkerCountFromTheStoredSetting)
{
    const DebugSettingsRecord saved = DebugSettings;
    const std::string path = "/tmp/vx_jobs_settings_" + std::to_string(::getpid()) + ".txt";
    const struct {
        const char* stored;
        int32_t workers;
    } cases[] = {{"MaxThreadCount=1\n", 1},
                 {"MaxThreadCount=2\n", 2},
                 {"MaxThreadCount=0\n", 2},
                 {"MaxThreadCount=4294967295\n", 1},
                 {"", 2}};
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // LoadSettingsFromFile reads it. A stored 0 and an empty file both give two workers, and
        // the out-of-range value gives one.
        std::ofstream(path) << c.stored;
        LoadSettingsFromFile(path);
        CTaskQueue queue;
        EXPECT_EQ(queue.ThreadCount(), c.workers) << c.stored;
    }
    std::remove(path.c_str());
    DebugSettings = saved;
}

TEST(TaskQueueTest, StopDuringLongTaskLeavesTheRestUnrun)
{
    RunLog log;
    auto tasks = MakeTasks(log, 3, true);
    CTaskQueue queue(1);
    AddAll(queue, tasks);
    queue.Start();
    ASSERT_TRUE(log.WaitForRunning(1));
    // Task 1 is held at the gate, so Stop arrives while it runs. Tasks 2 and 3 must stay pending,
    // and closing the workers clears the stop again.
    queue.Stop();
    EXPECT_TRUE(queue.IsStopped());
    log.Open();
    CloseAll(queue);
    EXPECT_EQ(log.Order(), std::vector<int> {1});
    EXPECT_EQ(queue.PendingTasks(), (std::vector<CTask*> {&tasks[1], &tasks[2]}));
    EXPECT_FALSE(queue.IsStopped());
}

TEST(TaskQueueTest, StopBeforeStartKeepsEveryTaskFromRunning)
{
    RunLog log;
    auto tasks = MakeTasks(log, 2, false);
    CTaskQueue queue(2);
    AddAll(queue, tasks);
    // Because Stop comes before Start, no worker takes a task, yet both tasks stay in the pending
    // list.
    queue.Stop();
    RunToEnd(queue);
    EXPECT_TRUE(log.Order().empty());
    EXPECT_EQ(queue.PendingTasks().size(), 2u);
    EXPECT_FALSE(queue.IsStopped());
}

TEST(TaskQueueTest, RestartClearsTheStopOfEarlierWorkers)
{
    RunLog log;
    auto tasks = MakeTasks(log, 2, true);
    CTaskQueue queue(1);
    queue.AddTask(&tasks[0]);
    queue.AddTask(&tasks[1]);
    queue.Start();
    ASSERT_TRUE(log.WaitForRunning(1));
    queue.Stop();
    // Opening the gate lets the stopped worker finish task 1, so that the second Start can wait
    // for it.
    log.Open();
    // Start waits for the stopped worker itself and clears its stop.
    queue.Start();
    CloseAll(queue);
    EXPECT_EQ(log.Order(), (std::vector<int> {1, 2}));
}

TEST(TaskQueueTest, DestructorWaitsForWorkersNotClosed)
{
    RunLog log;
    auto tasks = MakeTasks(log, 2, false);
    {
        // The tasks vector is declared before the queue, so it outlives it. The queue leaves scope
        // without CloseAll, and both tasks having run shows that the destructor waited.
        CTaskQueue queue(2);
        AddAll(queue, tasks);
        queue.Start();
    }
    EXPECT_EQ(log.Order().size(), 2u);
}

}  // namespace
