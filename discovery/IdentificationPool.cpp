/*
 * Runs submitted work on up to a fixed number of threads. Submit queues work and starts a thread
 * only when the threads without work could not absorb the queue. Each Run thread takes items under
 * m_lock and waits on m_changed, which is signalled on every change to the queue or the running
 * count, so WaitForRoom also wakes. Close marks the pool as closing, drops the queued work and
 * joins every thread.
 */
#include "discovery/IdentificationPool.h"

#include <algorithm>
#include <system_error>

IdentificationPool::IdentificationPool(int maxThreads) : m_nMaxThreads(maxThreads > 0 ? maxThreads : 1) {}

IdentificationPool::~IdentificationPool()
{
    Close();
}

void IdentificationPool::Submit(Work work)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_bClosing)
        return;
    // Every thread without work takes one queued item; start another only
    // when the queue would hold more than they take.
    const int threads = static_cast<int>(m_threads.size());
    const int withoutWork = threads - m_nRunning;
    // With a maximum of 4, 2 threads and 1 running, one thread has no work. An empty queue (0 < 1)
    // just gets the item; a queue already holding one item starts a third thread.
    bool queue = threads >= m_nMaxThreads || static_cast<int>(m_queue.size()) < withoutWork;
    if (!queue) {
        try {
            m_threads.emplace_back([this] { Run(); });
            queue = true;
        } catch (const std::system_error&) {
            // A failed start still queues the work when threads exist, since one of them will take
            // it later.
            queue = threads > 0;
        }
    }
    if (queue) {
        m_queue.push_back(std::move(work));
        m_changed.notify_all();
        return;
    }
    // Not a single thread could be started: identify here, one at a time.
    ++m_nRunning;
    m_nPeak = std::max(m_nPeak, m_nRunning);
    lock.unlock();
    work();
    lock.lock();
    --m_nRunning;
    m_changed.notify_all();
}

void IdentificationPool::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bClosing || !m_queue.empty(); });
        // Woken while closing with an empty queue (Close clears it), the thread ends after its
        // current work.
        if (m_queue.empty())
            return;
        Work work = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_nRunning;
        m_nPeak = std::max(m_nPeak, m_nRunning);
        m_changed.notify_all();  // room in the queue
        lock.unlock();
        work();
        // Releases what the work captured before the lock is retaken, so those destructors run
        // outside the lock.
        work = nullptr;
        lock.lock();
        --m_nRunning;
        m_changed.notify_all();
    }
}

bool IdentificationPool::Idle() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.empty() && m_nRunning == 0;
}

bool IdentificationPool::WaitForRoom(std::size_t limit, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_queue.size() < limit; });
}

void IdentificationPool::Close()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bClosing = true;
        m_queue.clear();
        threads.swap(m_threads);
    }
    m_changed.notify_all();
    for (std::thread& t : threads)
        t.join();
}

int IdentificationPool::PeakRunning() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPeak;
}
