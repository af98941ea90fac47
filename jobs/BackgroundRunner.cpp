/*
 * Runs one listener operation on a thread of its own and tracks that thread for the owner. Start
 * takes the thread starter (a process-wide override copied under g_starterLock, else
 * StartStdThread) and hands it a body that publishes the thread's id through a promise, runs
 * OnTaskExecute, stores result and finished flag, then calls the completion callback. Start waits
 * for that id before it returns, so ThreadId is set by then. WaitForThread and the destructor join
 * the thread.
 */
#include "jobs/BackgroundRunner.h"

#include <future>
#include <system_error>

#include "platform/ProcessInfo.h"

namespace {

std::mutex g_starterLock;
BackgroundRunner::ThreadStarter g_starter;

// Turns std::thread's system_error into false, as the ThreadStarter contract expects.
bool StartStdThread(std::function<void()> body, std::thread& thread)
{
    try {
        thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace

BackgroundRunner::~BackgroundRunner()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundRunner::SetThreadStarterForTesting(ThreadStarter starter)
{
    std::lock_guard<std::mutex> lock(g_starterLock);
    g_starter = std::move(starter);
}

bool BackgroundRunner::Start(CBackgroundTaskListener* listener, int taskId, CompletionCallback onFinished)
{
    // m_threadId is never reset, so after one successful start every later Start returns false,
    // even after the thread was joined.
    if (m_thread.joinable() || m_threadId != 0)
        return false;
    m_finished.store(false, std::memory_order_release);
    m_result.store(-1, std::memory_order_release);

    ThreadStarter starter;
    {
        std::lock_guard<std::mutex> lock(g_starterLock);
        starter = g_starter;
    }
    if (!starter)
        starter = StartStdThread;

    // The thread publishes its kernel id before it runs the operation, so the
    // id is known (logged, recorded) before the completion can arrive.
    auto idPromise = std::make_shared<std::promise<uint32_t>>();
    std::future<uint32_t> idFuture = idPromise->get_future();
    auto body = [this, listener, taskId, onFinished = std::move(onFinished), idPromise]() {
        const uint32_t id = GetCurrentThreadIdValue();
        idPromise->set_value(id);
        const int result = listener != nullptr ? listener->OnTaskExecute(taskId) : 0;
        m_result.store(result, std::memory_order_release);
        m_finished.store(true, std::memory_order_release);
        if (onFinished)
            onFinished(id);
    };
    std::thread thread;
    if (!starter(std::move(body), thread) || !thread.joinable())
        return false;
    // Blocks until the body has called set_value on the new thread.
    m_threadId = idFuture.get();
    m_thread = std::move(thread);
    return true;
}

bool BackgroundRunner::HoldsThread(uint32_t threadId) const
{
    return m_thread.joinable() && threadId == m_threadId;
}

bool BackgroundRunner::WaitForThread(uint32_t threadId)
{
    if (!HoldsThread(threadId))
        return false;
    m_thread.join();
    return true;
}
