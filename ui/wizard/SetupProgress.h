#pragma once
// What the worker threads of a Setup run report back: how many of the
// selected devices have finished ("3 / 12" under the progress text) and each
// device's final outcome, for the details of the result message. Written
// from worker threads through the job's per-device callback, read on the
// user-interface thread; guarded by its own atomics and lock, never by the
// event queue alone.
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "jobs/InstallJob.h"

class SetupProgress {
public:
    using OutcomeMap = std::map<std::u16string, InstallDeviceOutcome>;

    // A new run on total devices: nothing finished, no outcome.
    void Reset(std::size_t total);
    // The job's per-device callback (any thread).
    void OnDeviceFinished(const InstallDeviceOutcome& outcome);

    std::size_t Finished() const { return m_finished.load(std::memory_order_acquire); }
    std::size_t Total() const { return m_total.load(std::memory_order_acquire); }
    // "3 / 12".
    std::u16string CountText() const;
    OutcomeMap Outcomes() const;

private:
    std::atomic<std::size_t> m_finished {0};
    std::atomic<std::size_t> m_total {0};
    mutable std::mutex m_lock;
    OutcomeMap m_outcomes;  // under m_lock
};
