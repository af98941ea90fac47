#pragma once
// The identifications of one search pass. Up to a fixed number run at once,
// each on a thread of the pool, while the receiving thread goes on
// receiving; the rest wait in the pool's queue for a free thread. Threads
// are started as work arrives, never more than the maximum, and all of them
// end with the pool.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class IdentificationPool {
public:
    using Work = std::function<void()>;

    // maxThreads below 1 counts as 1.
    explicit IdentificationPool(int maxThreads);
    // Close().
    ~IdentificationPool();
    IdentificationPool(const IdentificationPool&) = delete;
    IdentificationPool& operator=(const IdentificationPool&) = delete;

    // Queues work and starts a thread for it when every thread has work
    // already and the maximum is not reached. When no thread can be
    // started and none exists, runs it on the calling thread.
    void Submit(Work work);
    // Nothing queued and nothing running.
    bool Idle() const;
    // Waits at most timeout for the queue to hold fewer than limit items;
    // true when it does.
    bool WaitForRoom(std::size_t limit, std::chrono::milliseconds timeout);
    // Drops the queued work that has not started, waits for the running
    // work and ends the threads. Work submitted afterwards is dropped.
    void Close();
    // The most work items that ran at the same time.
    int PeakRunning() const;

private:
    void Run();

    const int m_nMaxThreads;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Work> m_queue;
    std::vector<std::thread> m_threads;
    int m_nRunning = 0;
    int m_nPeak = 0;
    bool m_bClosing = false;
};
