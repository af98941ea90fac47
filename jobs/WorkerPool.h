#pragma once
// A bounded number of worker threads that drain a list of work items.
//
// A worker never waits for new work: it takes items from the front of the
// list until the list is empty or the pool is cancelled, then ends. Work
// added after the workers have ended waits for the next Start. Cancel keeps
// workers from taking another item; items under way run to their end, and
// items not taken stay in the list, never run.
//
// The owner's thread calls Add, Start and Wait; Cancel may come from any
// thread, also before Start (no item then runs).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    using Work = std::function<void()>;

    // Whether Start and Wait write their lines to the diagnostic log (the
    // installation job's pool does).
    enum class Logging { Off, Threads };

    // threadCount below 1 starts one worker.
    explicit WorkerPool(int32_t threadCount, Logging logging = Logging::Off);
    // Waits for the workers still running.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Appends an item (an empty function is ignored).
    void Add(Work work);
    // Waits for the workers of an earlier start, then starts ThreadCount()
    // workers. A worker that cannot be created is logged and left out.
    void Start();
    // Waits for every worker to end; afterwards the pool is no longer
    // cancelled and may start again.
    void Wait();
    void Cancel();
    bool IsCancelled() const;
    // Items no worker has taken, in the order they were added.
    std::size_t PendingCount() const;

    int32_t ThreadCount() const;
    // The worker count of the next Start (below 1: one).
    void SetThreadCount(int32_t threadCount);

    // Calls work(i) for every i below count on at most `threads` workers
    // and returns when every call has returned.
    static void RunEach(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

private:
    struct Worker {
        std::thread thread;
        uint32_t id = 0;
    };

    void Drain();
    bool TakeNext(Work& work);
    void JoinAll();

    const Logging m_logging;
    int32_t m_threadCount;
    std::deque<Work> m_pending;
    bool m_cancelled = false;
    mutable std::mutex m_lock;  // guards m_pending, m_cancelled and m_threadCount
    std::vector<Worker> m_workers;
    std::mutex m_workersLock;  // held around a whole start or wait
};
