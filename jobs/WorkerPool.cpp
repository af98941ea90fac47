/*
 * Runs queued work items on a set number of threads that empty the queue and then end. Add pushes
 * onto m_pending under m_lock. Start creates workers that loop through Drain and TakeNext until
 * the queue is empty or the pool is cancelled. Wait joins them and clears the cancel flag.
 * m_workersLock covers m_workers for a whole Start or Wait. RunEach builds a short-lived pool that
 * calls an index-based function once per index.
 */
#include "jobs/WorkerPool.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "foundation/Log.h"
#include "platform/ProcessInfo.h"

namespace {

int32_t AtLeastOne(int32_t count)
{
    return count < 1 ? 1 : count;
}

}  // namespace

WorkerPool::WorkerPool(int32_t threadCount, Logging logging)
    : m_logging(logging), m_threadCount(AtLeastOne(threadCount))
{
}

WorkerPool::~WorkerPool()
{
    // A worker still running would use this object after it is gone.
    Wait();
}

void WorkerPool::Add(Work work)
{
    // Dropping empty functions keeps Drain from calling one, which would throw
    // std::bad_function_call on a worker thread.
    if (!work)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.push_back(std::move(work));
}

void WorkerPool::Start()
{
    std::lock_guard<std::mutex> workers(m_workersLock);
    // Joining the earlier workers also clears m_cancelled, so a cancelled pool runs its remaining
    // items on this start.
    if (!m_workers.empty())
        JoinAll();
    const int32_t count = ThreadCount();
    // The diagnostic log keeps the texts it has always had for these lines.
    for (int32_t i = 0; i < count; ++i) {
        std::promise<uint32_t> started;
        std::future<uint32_t> startedId = started.get_future();
        Worker worker;
        try {
            // Capturing started by reference holds because Start blocks on startedId.get() before
            // started goes out of scope. set_value runs before Drain, so the id arrives even while
            // the worker is busy with long items.
            worker.thread = std::thread([this, &started] {
                started.set_value(GetCurrentThreadIdValue());
                Drain();
            });
        } catch (const std::system_error& error) {
            if (m_logging == Logging::Threads)
                WriteLog(u"CTaskQueue::Start(): CreateThread failed, error: 0x%lx\n",
                         static_cast<unsigned long>(static_cast<unsigned>(error.code().value())));
            // The pool goes on with fewer workers; if none can be created, every item stays
            // pending.
            continue;
        }
        worker.id = startedId.get();
        if (m_logging == Logging::Threads)
            WriteLog(u"CTaskQueue::Start(): Thread created:0x%lx\n", static_cast<unsigned long>(worker.id));
        m_workers.push_back(std::move(worker));
    }
}

void WorkerPool::Wait()
{
    std::lock_guard<std::mutex> workers(m_workersLock);
    JoinAll();
}

void WorkerPool::JoinAll()
{
    for (Worker& worker : m_workers) {
        // Copied first so that both log lines name the thread.
        const unsigned long id = worker.id;
        if (m_logging == Logging::Threads)
            WriteLog(u"CTaskQueue::CloseAllThreads(): wait for thread 0x%lx complete\n", id);
        if (worker.thread.joinable())
            worker.thread.join();
        if (m_logging == Logging::Threads)
            WriteLog(u"CTaskQueue::CloseAllThreads(): thread 0x%lx complete\n", id);
    }
    m_workers.clear();
    // Taken under m_lock because Cancel may set the flag from another thread at any time.
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = false;
}

void WorkerPool::Cancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = true;
}

bool WorkerPool::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancelled;
}

std::size_t WorkerPool::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pending.size();
}

int32_t WorkerPool::ThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_threadCount;
}

void WorkerPool::SetThreadCount(int32_t threadCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_threadCount = AtLeastOne(threadCount);
}

bool WorkerPool::TakeNext(Work& work)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Cancellation is checked before each item, so an item already running finishes.
    if (m_cancelled || m_pending.empty())
        return false;
    work = std::move(m_pending.front());
    m_pending.pop_front();
    return true;
}

void WorkerPool::Drain()
{
    Work work;
    while (TakeNext(work))
        work();
}

void WorkerPool::RunEach(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work)
{
    if (count == 0)
        return;
    // With count 3 and threads 8, three workers start; with threads 0, one starts.
    const std::size_t workers = std::min(count, std::max<std::size_t>(1, threads));
    WorkerPool pool(static_cast<int32_t>(std::min<std::size_t>(workers, INT32_MAX)));
    for (std::size_t i = 0; i < count; ++i)
        pool.Add([&work, i] { work(i); });
    pool.Start();
    pool.Wait();
}
