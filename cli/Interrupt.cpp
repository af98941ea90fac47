/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a self-pipe, so the actions run on a watcher
 * thread rather than in the handler. The handler writes 'c' for the first signal and 'x' for the
 * second. Watch reads them and calls the cancel or quit action. The destructor restores the old
 * handlers and stops the thread with 'q'. The handler and the object share the globals below, so
 * only one watcher can be live.
 */
#include "cli/Interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_writeFd = -1;
volatile sig_atomic_t g_count = 0;
volatile sig_atomic_t g_firstSignal = 0;
struct sigaction g_previous;
struct sigaction g_previousTerm;
struct sigaction g_previousHangup;

int ExitStatusFor(int signalNumber)
{
    // A hang-up (the ssh session dropped) says so; Ctrl-C and SIGTERM keep
    // the status scripts already know.
    return signalNumber == SIGHUP ? 129 : 130;
}

constexpr char kCancelByte = 'c';
constexpr char kQuitNowByte = 'x';
constexpr char kQuitByte = 'q';

void OnSigint(int signalNumber)
{
    // write may change errno in the interrupted thread, so errno is put back before returning.
    const int saved = errno;
    if (g_count == 0)
        g_firstSignal = signalNumber;
    g_count = g_count + 1;
    // A third signal, or any signal when no pipe exists, exits from the handler itself, with the
    // status of the first signal. This covers, for example, a quit action that hangs.
    if (g_count >= 3 || g_writeFd < 0) {
        static const char message[] = "\nvxinstall-cli: interrupted\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        _exit(ExitStatusFor(g_firstSignal));
    }
    const char byte = g_count == 1 ? kCancelByte : kQuitNowByte;
    ssize_t ignored = write(g_writeFd, &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onCancel, std::function<void()> onQuit)
    : m_onCancel(std::move(onCancel)), m_onQuit(std::move(onQuit))
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;  // Ctrl-C then keeps its default action
    m_readFd = fds[0];
    m_writeFd = fds[1];
    // The pipe and counters are ready before sigaction runs, so a signal that arrives at once
    // finds them.
    g_count = 0;
    g_firstSignal = 0;
    g_writeFd = m_writeFd;
    m_thread = std::thread(&InterruptWatcher::Watch, this);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previous);
    // A service manager or kill stops the run the same way.
    sigaction(SIGTERM, &action, &g_previousTerm);
    // So does a hang-up: a dropped ssh session must not cut the report off.
    sigaction(SIGHUP, &action, &g_previousHangup);
}

InterruptWatcher::~InterruptWatcher()
{
    if (m_readFd < 0)
        return;
    sigaction(SIGINT, &g_previous, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    sigaction(SIGHUP, &g_previousHangup, nullptr);
    // Cleared before the pipe closes, so a late signal exits instead of writing to a closed
    // descriptor.
    g_writeFd = -1;
    ssize_t ignored = write(m_writeFd, &kQuitByte, 1);
    (void)ignored;
    m_thread.join();
    close(m_readFd);
    close(m_writeFd);
}

void InterruptWatcher::Watch()
{
    while (true) {
        char byte = 0;
        const ssize_t got = read(m_readFd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == kQuitByte)
            return;
        // exchange lets the cancel action run only once, even if 'c' arrives twice.
        if (byte == kCancelByte && !m_bInterrupted.exchange(true) && m_onCancel)
            m_onCancel();
        if (byte == kQuitNowByte) {
            m_bInterrupted = true;
            if (m_onQuit)
                m_onQuit();
            static const char message[] = "\nvxinstall-cli: interrupted\n";
            ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
            (void)ignored;
            _exit(ExitStatusFor(g_firstSignal));
        }
    }
}

int InterruptExitStatus()
{
    return ExitStatusFor(g_firstSignal);
}
