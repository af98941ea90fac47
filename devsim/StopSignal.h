#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace devsim {

// Raised once when the simulator shuts down; lets waits (delays, hung
// answers) end early instead of holding the shutdown up.
class StopSignal {
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_raised = true;
        }
        m_cv.notify_all();
    }
    bool IsRaised() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_raised;
    }
    // Waits up to `ms` milliseconds; true when the signal was raised.
    bool WaitFor(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_raised; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_raised = false;
};

}  // namespace devsim
