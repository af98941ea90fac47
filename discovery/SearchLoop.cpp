#include "discovery/SearchLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

#include "discovery/IdentificationPool.h"
#include "foundation/Encoding.h"
#include "foundation/Memory.h"
#include "platform/ProcessInfo.h"
#include "platform/UdpSocket.h"

namespace {

// One datagram within waitMs; -1 with errno (EAGAIN when none came).
ssize_t ReceiveWithin(int fd, uint8_t* buffer, std::size_t capacity, int waitMs, uint32_t& source)
{
    pollfd p {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready <= 0) {
        if (ready == 0)
            errno = EAGAIN;
        return -1;
    }
    return ReceiveDatagramFrom(fd, buffer, capacity, MSG_DONTWAIT, &source);
}

}  // namespace

std::string SendFailureText(const SendFailure& failure)
{
    std::string words;
    switch (failure.error) {
    case ENETUNREACH: words = "network is unreachable"; break;
    // What the system says of a broadcast that the socket or the
    // interface does not allow.
    case EACCES: words = "permission denied: broadcast not allowed on this interface"; break;
    default: {
        // The system's English words, whatever the locale.
        const char* text = strerrordesc_np(failure.error);
        words = text ? text : "error " + std::to_string(failure.error);
        if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
            words[0] = static_cast<char>(words[0] - 'A' + 'a');
        break;
    }
    }
    return "cannot send to " + FormatIPv4Address(failure.address) + ": " + words;
}

std::thread StartLoggedThread(std::function<void()> body, unsigned long& kernelId)
{
    std::promise<uint32_t> started;
    std::future<uint32_t> id = started.get_future();
    std::thread thread([started = std::move(started), body = std::move(body)]() mutable {
        started.set_value(GetCurrentThreadIdValue());
        body();
    });
    kernelId = id.get();
    return thread;
}

bool SearchLoop::RunRound(int fd, const std::function<void(unsigned long)>& send)
{
    std::thread receiver;
    unsigned long receiverId = 0;
    try {
        receiver = StartLoggedThread([this, fd] { ReceiveRound(fd); }, receiverId);
    } catch (const std::system_error& e) {
        errno = e.code().value();
        return false;
    }
    send(receiverId);
    receiver.join();
    return true;
}

void SearchLoop::ReceiveRound(int fd)
{
    if (!BeginReceiving())
        return;
    const std::size_t capacity = static_cast<std::size_t>(std::max(m_nRecvBufferSize, 1));
    std::vector<uint8_t> owned;
    uint8_t* buffer = nullptr;
    if (m_recvBufferComment) {
        buffer = static_cast<uint8_t*>(AllocMemWithComment(m_recvBufferComment, capacity));
    } else {
        owned.resize(capacity);
        buffer = owned.data();
    }
    if (!buffer) {
        OnNoBuffer();
        return;
    }
    IdentificationPool pool(m_nMaxIdentifications);
    Receive(fd, buffer, capacity, pool);
    EndReceiving(pool);
    pool.Close();
    OnRoundEnded(pool.PeakRunning());
    if (m_recvBufferComment)
        FreeMemWithComment(m_recvBufferComment, buffer);
}

void SearchLoop::Receive(int fd, uint8_t* buffer, std::size_t capacity, IdentificationPool& pool)
{
    while (RoundGoesOn(pool)) {
        // With the queue full, the next answers wait in the socket.
        if (!pool.WaitForRoom(m_nMaxQueuedAnswers, m_roomWait))
            continue;
        std::memset(buffer, 0, capacity);
        uint32_t source = 0;
        const ssize_t n = ReceiveWithin(fd, buffer, capacity, ReceiveWaitMs(), source);
        const int error = errno;
        if (!StillReceiving())
            break;
        if (n < 0) {
            OnNoDatagram(error);
        } else if (TakeAnswer(buffer, static_cast<int>(n), source)) {
            pool.Submit([this, address = FormatIPv4Address(source), bytes = std::vector<uint8_t>(buffer, buffer + n)] {
                IdentifyAnswer(bytes, address);
            });
        } else {
            OnOtherDatagram();
        }
        if (!StillReceiving())
            break;
        AfterReceive();
    }
}
