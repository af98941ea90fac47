#pragma once
// The runner thread of one background operation, free of any window code:
// it calls OnTaskExecute(taskId) of a listener on a thread of its own, stores
// the result, sets the finished flag and then tells its owner through a
// callback on that thread (the progress dialog posts itself a completion
// message there). Result and flag are atomics written before the callback
// runs, so the user-interface thread reads them without a race after it has
// received the completion.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "jobs/BackgroundTaskListener.h"

class BackgroundRunner {
public:
    // Called on the runner thread after finished is set, with the thread's id.
    using CompletionCallback = std::function<void(uint32_t threadId)>;
    // Creates a thread that runs body; false when no thread could be made.
    using ThreadStarter = std::function<bool(std::function<void()> body, std::thread& thread)>;

    BackgroundRunner() = default;
    // Waits for a runner thread that is still running.
    ~BackgroundRunner();
    BackgroundRunner(const BackgroundRunner&) = delete;
    BackgroundRunner& operator=(const BackgroundRunner&) = delete;

    // Starts the runner thread. False when the thread cannot be created:
    // OnTaskExecute never runs and the callback is never called. A runner
    // starts at most one thread in its life.
    bool Start(CBackgroundTaskListener* listener, int taskId, CompletionCallback onFinished);

    // The kernel id of the runner thread (0 before a successful Start).
    uint32_t ThreadId() const { return m_threadId; }
    // Whether the thread table still holds the thread with this id.
    bool HoldsThread(uint32_t threadId) const;
    // Waits (no time limit) for the thread with this id and drops it from the
    // table; false when the table does not hold it.
    bool WaitForThread(uint32_t threadId);

    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    // OnTaskExecute's result; -1 until it has returned.
    int Result() const { return m_result.load(std::memory_order_acquire); }

    // Replaces how threads are created (tests: a starter that fails); an
    // empty function restores std::thread. Process-wide.
    static void SetThreadStarterForTesting(ThreadStarter starter);

private:
    std::thread m_thread;  // the thread table: one entry at most
    uint32_t m_threadId = 0;
    std::atomic<bool> m_finished {false};
    std::atomic<int> m_result {-1};
};
