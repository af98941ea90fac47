/*
 * Runs borrowed tasks on worker threads, each of which takes tasks from a shared pending list
 * until the list is empty or the stop flag is raised. Three mutexes split the state: m_queueLock
 * guards the list, m_flagLock guards the stop flag, and m_threadLock is held around Start and the
 * close sequence. Start first joins any earlier workers. CloseAllThreads joins them and clears the
 * stop flag for the next run.
 */
#include "jobs/TaskQueue.h"

#include <future>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/ProcessInfo.h"

namespace {

int32_t EffectiveThreadCount(int32_t requested)
{
    // A zero or negative count still gives one worker.
    return requested < 1 ? 1 : requested;
}

}  // namespace

CTaskQueue::CTaskQueue() : CTaskQueue(DebugSettings.maxThreadCount) {}

CTaskQueue::CTaskQueue(int32_t threadCount) : m_nThreadCount(EffectiveThreadCount(threadCount)) {}

void CTaskQueue::SetThreadCount(int32_t threadCount)
{
    std::lock_guard<std::mutex> threads(m_threadLock);
    m_nThreadCount = EffectiveThreadCount(threadCount);
}

CTaskQueue::~CTaskQueue()
{
    // A worker still running would use this object after it is gone.
    std::lock_guard<std::mutex> threads(m_threadLock);
    for (WorkerThread& worker : m_threadTable) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
}

void CTaskQueue::AddTask(CTask* task)
{
    if (task == nullptr)
        return;
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_pendingTasks.push_back(task);
}

void CTaskQueue::Start()
{
    std::lock_guard<std::mutex> threads(m_threadLock);
    if (!m_threadTable.empty())
        CloseAllThreads();

    for (int32_t i = 0; i < m_nThreadCount; ++i) {
        // The promise reports the worker's id. get below blocks until the thread has set it, so
        // this loop's promise is still alive when the thread uses it.
        std::promise<uint32_t> started;
        std::future<uint32_t> startedId = started.get_future();
        WorkerThread worker;
        try {
            worker.thread = std::thread([this, &started] {
                started.set_value(GetCurrentThreadIdValue());
                WorkerThreadProc(this);
            });
        } catch (const std::system_error& error) {
            // A worker that cannot be created is logged and skipped, so fewer threads than
            // m_nThreadCount may run.
            WriteLog(u"CTaskQueue::Start(): CreateThread failed, error: 0x%lx\n",
                     static_cast<unsigned long>(static_cast<unsigned>(error.code().value())));
            continue;
        }
        worker.id = startedId.get();
        WriteLog(u"CTaskQueue::Start(): Thread created:0x%lx\n", static_cast<unsigned long>(worker.id));
        m_threadTable.push_back(std::move(worker));
    }
}

void CTaskQueue::CloseAllThreads()
{
    while (!m_threadTable.empty()) {
        WorkerThread& worker = m_threadTable.front();
        const unsigned long id = worker.id;
        WriteLog(u"CTaskQueue::CloseAllThreads(): wait for thread 0x%lx complete\n", id);
        if (worker.thread.joinable())
            worker.thread.join();
        WriteLog(u"CTaskQueue::CloseAllThreads(): thread 0x%lx complete\n", id);
        // The front worker is joined before it is erased, so each id is logged both before and
        // after the wait.
        m_threadTable.erase(m_threadTable.begin());
    }
    std::lock_guard<std::mutex> flag(m_flagLock);
    // Cleared after every join so that a Stop raised during the run does not keep the workers of
    // the next Start from taking tasks.
    m_bStop = 0;
}

void CTaskQueue::Stop()
{
    std::lock_guard<std::mutex> flag(m_flagLock);
    m_bStop = 1;
}

bool CTaskQueue::IsStopped()
{
    std::lock_guard<std::mutex> flag(m_flagLock);
    return m_bStop != 0;
}

std::vector<CTask*> CTaskQueue::PendingTasks()
{
    std::lock_guard<std::mutex> queue(m_queueLock);
    return std::vector<CTask*>(m_pendingTasks.begin(), m_pendingTasks.end());
}

CTask* CTaskQueue::TakeNextTask()
{
    std::lock_guard<std::mutex> queue(m_queueLock);
    if (m_pendingTasks.empty())
        return nullptr;
    CTask* task = m_pendingTasks.front();
    m_pendingTasks.pop_front();
    return task;
}

void CTaskQueue::WorkerThreadProc(CTaskQueue* queue)
{
    for (;;) {
        // The flag is checked before each take, so after a Stop the running task finishes but no
        // other starts.
        if (queue->IsStopped())
            return;
        CTask* task = queue->TakeNextTask();
        // An empty list ends the worker; tasks added later wait for the next Start.
        if (task == nullptr)
            return;
        task->Run();
    }
}
