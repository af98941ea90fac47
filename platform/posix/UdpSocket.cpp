/*
 * Wraps an IPv4 UDP socket descriptor and the address conversions around it. Addresses and ports
 * travel in host byte order and are converted only where a sockaddr_in is built or read. The free
 * functions take a raw descriptor and set EBADF for a negative one; the UdpSocket methods forward
 * to them or call the socket functions on m_nFd. Create closes any open descriptor and makes a new
 * one, so it comes before the option, bind, connect, send and receive calls.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

sockaddr_in MakeAddress(uint32_t addressHostOrder, uint16_t port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(addressHostOrder);
    return sa;
}

ssize_t SendDatagram(int fd, const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port, int flags)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    sockaddr_in sa = MakeAddress(addressHostOrder, port);
    return ::sendto(fd, data, length, flags, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

}  // namespace

bool ParseIPv4Address(const std::string& text, uint32_t& hostOrder)
{
    in_addr a {};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    hostOrder = ntohl(a.s_addr);
    return true;
}

bool ParseClassicIPv4Address(const std::string& text, uint32_t& hostOrder)
{
    in_addr a {};
    if (inet_aton(text.c_str(), &a) == 0)
        return false;
    hostOrder = ntohl(a.s_addr);
    return true;
}

std::string FormatIPv4Address(uint32_t hostOrder)
{
    in_addr a {};
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool UdpSocket::Create()
{
    Close();
    m_nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return m_nFd >= 0;
}

void UdpSocket::Close()
{
    if (m_nFd >= 0) {
        // errno is saved and restored, so Close can run on an error path without hiding the
        // failure that led there.
        int saved = errno;
        ::close(m_nFd);
        m_nFd = -1;
        errno = saved;
    }
}

bool UdpSocket::SetBroadcast(bool enable)
{
    int on = enable ? 1 : 0;
    return ::setsockopt(m_nFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool UdpSocket::SetReceiveTimeout(uint32_t milliseconds)
{
    timeval tv {};
    tv.tv_sec = milliseconds / 1000;
    // For example, 2500 ms becomes 2 s and 500000 us; 0 lets a receive wait without limit.
    tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return ::setsockopt(m_nFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

int UdpSocket::EnlargeReceiveBuffer(int wantedBytes)
{
    int saved = errno;
    // The kernel doubles the value it is given; ask for half of the target.
    int ask = wantedBytes / 2;
    if (::setsockopt(m_nFd, SOL_SOCKET, SO_RCVBUFFORCE, &ask, sizeof ask) != 0) {
        // Unprivileged: the cap is net.core.rmem_max. Walk down until the
        // kernel takes a value (it clamps silently on most kernels anyway).
        while (ask >= 65536 && ::setsockopt(m_nFd, SOL_SOCKET, SO_RCVBUF, &ask, sizeof ask) != 0)
            ask /= 2;
    }
    // The caller gets the size read back, not the size asked for; it is 0 if it cannot be read,
    // and errno is restored either way.
    int actual = 0;
    socklen_t len = sizeof actual;
    if (::getsockopt(m_nFd, SOL_SOCKET, SO_RCVBUF, &actual, &len) != 0)
        actual = 0;
    errno = saved;
    return actual;
}

bool UdpSocket::Bind(uint32_t addressHostOrder, uint16_t port)
{
    sockaddr_in sa = MakeAddress(addressHostOrder, port);
    return ::bind(m_nFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::Connect(uint32_t addressHostOrder, uint16_t port)
{
    sockaddr_in sa = MakeAddress(addressHostOrder, port);
    return ::connect(m_nFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

uint16_t UdpSocket::LocalPort() const
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    if (m_nFd < 0 || ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

ssize_t SendDatagramTo(int fd, const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port)
{
    // MSG_NOSIGNAL makes a failed send return an error instead of raising SIGPIPE.
    return SendDatagram(fd, data, length, addressHostOrder, port, MSG_NOSIGNAL);
}

ssize_t SendDatagramNoWait(int fd, const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port)
{
    return SendDatagram(fd, data, length, addressHostOrder, port, MSG_NOSIGNAL | MSG_DONTWAIT);
}

ssize_t ReceiveDatagramFrom(int fd, void* buffer, std::size_t capacity, int flags, uint32_t* sourceHostOrder,
                            uint16_t* sourcePort)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    ssize_t n = ::recvfrom(fd, buffer, capacity, flags, reinterpret_cast<sockaddr*>(&sa), &len);
    // The source is filled only on success; n of 0 is an empty datagram.
    if (n >= 0) {
        if (sourceHostOrder)
            *sourceHostOrder = ntohl(sa.sin_addr.s_addr);
        if (sourcePort)
            *sourcePort = ntohs(sa.sin_port);
    }
    return n;
}

ssize_t UdpSocket::SendTo(const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port)
{
    return SendDatagramTo(m_nFd, data, length, addressHostOrder, port);
}

ssize_t UdpSocket::Send(const void* data, std::size_t length)
{
    if (m_nFd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::send(m_nFd, data, length, MSG_NOSIGNAL);
}

ssize_t UdpSocket::ReceiveFrom(void* buffer, std::size_t capacity, int flags, uint32_t* sourceHostOrder,
                               uint16_t* sourcePort)
{
    return ReceiveDatagramFrom(m_nFd, buffer, capacity, flags, sourceHostOrder, sourcePort);
}

int UdpSocket::WaitReadable(uint32_t milliseconds) const
{
    if (m_nFd < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd p {};
    p.fd = m_nFd;
    p.events = POLLIN;
    int r;
    do {
        // Each retry after EINTR starts the full timeout again, so interruptions can lengthen the
        // total wait.
        r = ::poll(&p, 1, static_cast<int>(milliseconds));
    } while (r < 0 && errno == EINTR);
    // A pending socket error (POLLERR) is reported by the next receive.
    if (r > 0 && !(p.revents & (POLLIN | POLLERR | POLLHUP)))
        return 0;
    // -1 on error, 0 on timeout, positive when readable or when an error or hangup is pending.
    return r;
}
