#pragma once
// Ctrl-C for long runs: the first SIGINT calls the cancel action once on a
// watcher thread (never in the signal handler), a second one ends the
// process at once with status 130.
#include <atomic>
#include <functional>
#include <thread>

class InterruptWatcher {
public:
    // Installs the SIGINT handler and starts the watcher. Only one watcher
    // may exist at a time.
    explicit InterruptWatcher(std::function<void()> onCancel);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // True once the cancel action has been called.
    bool Interrupted() const { return m_bInterrupted.load(); }

private:
    void Watch();

    std::function<void()> m_onCancel;
    std::atomic<bool> m_bInterrupted{false};
    int m_readFd = -1;
    int m_writeFd = -1;
    std::thread m_thread;
};
