/*
 * Tests BackgroundRunner. It runs a listener's OnTaskExecute on a thread of its own, stores the
 * result and a finished flag, then calls a completion callback with the thread id. A test hook
 * replaces thread creation so a failed start can be checked. Destroying the runner waits for a
 * thread that is still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "jobs/BackgroundRunner.h"

namespace {

// Records the task id, the calling thread and the number of runs, and returns a fixed result.
class CountingListener : public CBackgroundTaskListener {
public:
    explicit CountingListener(int result) : m_result(result) {}
    int OnTaskExecute(int taskId) override
    {
        m_taskId = taskId;
        m_thread = std::this_thread::get_id();
        ++m_executions;
        return m_result;
    }
    void OnTaskCancel(int) override {}
    void OnTaskCompleted(int, int) override {}

    const int m_result;
    // This counter is atomic because the worker thread writes it and the test thread reads it.
    std::atomic<int> m_executions {0};
    int m_taskId = -1;
    std::thread::id m_thread;
};

// Waits for the completion callback, as the progress dialog does.
struct Completion {
    std::mutex lock;
    std::condition_variable done;
    bool called = false;
    uint32_t threadId = 0;
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a callback that fired before Wait was entered, as well as spurious
        // wakeups.
        done.wait(guard, [this] { return called; });
    }
};

}  // namespace

TEST(BackgroundRunnerTest, RunsTheOperationOnItsOwnThread)
{
    for (int result : {0, 1, 2, 100, -1}) {
        CountingListener listener(result);
        Completion completion;
        BackgroundRunner runner;
        // Before any run, Result() is -1, the same value as one of the tested results.
        EXPECT_EQ(runner.Result(), -1);
        ASSERT_TRUE(runner.Start(&listener, 1, [&completion](uint32_t id) {
            std::lock_guard<std::mutex> guard(completion.lock);
            completion.called = true;
            completion.threadId = id;
            completion.done.notify_all();
        }));
        completion.Wait();
        // Result and flag are stored before the callback runs.
        EXPECT_TRUE(runner.IsFinished());
        EXPECT_EQ(runner.Result(), result);
        EXPECT_EQ(completion.threadId, runner.ThreadId());
        EXPECT_NE(runner.ThreadId(), 0u);
        // WaitForThread refuses any id but that of the runner's own thread.
        EXPECT_FALSE(runner.WaitForThread(runner.ThreadId() + 1));
        EXPECT_TRUE(runner.WaitForThread(runner.ThreadId()));
        // Once waited for, the thread is no longer held by the runner.
        EXPECT_FALSE(runner.HoldsThread(completion.threadId));
        EXPECT_NE(listener.m_thread, std::this_thread::get_id());
        EXPECT_EQ(listener.m_taskId, 1);
        EXPECT_EQ(listener.m_executions.load(), 1);
        // One runner, one thread.
        EXPECT_FALSE(runner.Start(&listener, 1, nullptr));
    }
}

TEST(BackgroundRunnerTest, NoThreadNoOperation)
{
    // Thread creation now always fails, so Start must return false and neither the listener nor
    // the callback may run.
    BackgroundRunner::SetThreadStarterForTesting([](std::function<void()>, std::thread&) { return false; });
    CountingListener listener(2);
    std::atomic<bool> called {false};
    {
        BackgroundRunner runner;
        EXPECT_FALSE(runner.Start(&listener, 0, [&called](uint32_t) { called = true; }));
        EXPECT_FALSE(runner.IsFinished());
        EXPECT_EQ(runner.ThreadId(), 0u);
    }
    // An empty function puts the default thread starter back for later tests.
    BackgroundRunner::SetThreadStarterForTesting({});
    EXPECT_EQ(listener.m_executions.load(), 0);
    EXPECT_FALSE(called.load());
}

TEST(BackgroundRunnerTest, DestructorWaitsForARunningThread)
{
    CountingListener listener(0);
    {
        BackgroundRunner runner;
        // Nothing waits here; leaving the scope must join the thread before the listener is read.
        ASSERT_TRUE(runner.Start(&listener, 0, nullptr));
    }
    EXPECT_EQ(listener.m_executions.load(), 1);
}
