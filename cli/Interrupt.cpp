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
struct sigaction g_previous;

constexpr char kCancelByte = 'c';
constexpr char kQuitByte = 'q';

void OnSigint(int)
{
    const int saved = errno;
    g_count = g_count + 1;
    if (g_count >= 2) {
        static const char message[] = "\nvxinstall-cli: interrupted\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        _exit(130);
    }
    if (g_writeFd >= 0) {
        ssize_t ignored = write(g_writeFd, &kCancelByte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onCancel) : m_onCancel(std::move(onCancel))
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;  // Ctrl-C then keeps its default action
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_count = 0;
    g_writeFd = m_writeFd;
    m_thread = std::thread(&InterruptWatcher::Watch, this);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previous);
}

InterruptWatcher::~InterruptWatcher()
{
    if (m_readFd < 0) return;
    sigaction(SIGINT, &g_previous, nullptr);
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
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kQuitByte) return;
        if (byte == kCancelByte && !m_bInterrupted.exchange(true) && m_onCancel) m_onCancel();
    }
}
