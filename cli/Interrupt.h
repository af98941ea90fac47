#pragma once
// Ctrl-C for long runs: the first SIGINT, SIGTERM or SIGHUP calls the cancel action
// once on a watcher thread (never in the signal handler). A second one makes
// the watcher thread call the quit action (finishing what must not be lost,
// such as the report) and end the process with InterruptExitStatus(); a
// third ends it from the signal handler at once, should the quit action hang.
#include <atomic>
#include <functional>
#include <thread>

class InterruptWatcher {
public:
    // Installs the SIGINT handler and starts the watcher. Only one watcher
    // may exist at a time.
    explicit InterruptWatcher(std::function<void()> onCancel, std::function<void()> onQuit = nullptr);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // True once the cancel action has been called.
    bool Interrupted() const { return m_bInterrupted.load(); }

private:
    void Watch();

    std::function<void()> m_onCancel;
    std::function<void()> m_onQuit;
    std::atomic<bool> m_bInterrupted {false};
    int m_readFd = -1;
    int m_writeFd = -1;
    std::thread m_thread;
};

// The exit status of a run that a signal stopped: 129 when the first signal
// was SIGHUP, 130 for SIGINT and SIGTERM (and when none came).
int InterruptExitStatus();
