#pragma once
// A fixed number of worker threads that drain a list of tasks.
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/Task.h"

class CTaskQueue {
public:
    // The worker count comes from DebugSettings.maxThreadCount, read now; a
    // count below 1 (a stored 0xFFFFFFFF reads as -1) starts one worker.
    CTaskQueue();
    // An explicit worker count, with the same lower bound.
    explicit CTaskQueue(int32_t threadCount);
    // Neither waits for workers nor deletes tasks: call CloseAllThreads first.
    // Workers still recorded are waited for, as a thread must not outlive us.
    virtual ~CTaskQueue();
    CTaskQueue(const CTaskQueue&) = delete;
    CTaskQueue& operator=(const CTaskQueue&) = delete;

    // Appends a task to the pending list (null is ignored). Workers that have
    // already found the list empty do not pick up later tasks.
    void AddTask(CTask* task);
    // Waits for workers of an earlier start, then creates the workers. A
    // Stop raised while no worker was recorded is kept, so a cancel that came
    // before the start keeps every task from running.
    void Start();
    // Waits for every recorded worker, forgets it, then clears the stop flag.
    // The caller holds ThreadLock().
    void CloseAllThreads();
    // Keeps workers from taking another task; running tasks go to their end.
    void Stop();

    std::mutex& ThreadLock() { return m_threadLock; }
    int32_t ThreadCount() const { return m_nThreadCount; }
    // The worker count of the next Start, with the same lower bound. Call it
    // while no worker is running.
    void SetThreadCount(int32_t threadCount);
    bool IsStopped();
    // Tasks not taken by any worker, in the order they were added.
    std::vector<CTask*> PendingTasks();

private:
    struct WorkerThread {
        std::thread thread;
        uint32_t id = 0;
    };

    static void WorkerThreadProc(CTaskQueue* queue);
    CTask* TakeNextTask();

    std::deque<CTask*> m_pendingTasks;
    std::vector<WorkerThread> m_threadTable;
    int32_t m_nThreadCount;
    int32_t m_bStop = 0;
    std::mutex m_queueLock;   // guards m_pendingTasks
    std::mutex m_flagLock;    // guards m_bStop
    std::mutex m_threadLock;  // held around a whole start or close sequence
};
