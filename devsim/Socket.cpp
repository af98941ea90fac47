/*
 * Closes owned descriptors and opens IPv4 sockets bound to a dotted address, turning each failure
 * into text that names the step and the errno message.
 */
#include "devsim/Socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devsim {

void Socket::Reset()
{
    // Sets the descriptor to -1 so a later Reset or the destructor does not close it a second
    // time.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

namespace {

// Parses dotted IPv4 text into `addr` with the given port.
bool MakeAddress(const std::string& address, int port, sockaddr_in& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton accepts only dotted-quad IPv4 text. Anything else, a host name included, makes
    // BindSocket fail before any socket exists.
    return inet_pton(AF_INET, address.c_str(), &addr.sin_addr) == 1;
}

}  // namespace

Socket BindSocket(int type, const std::string& address, int port, std::string& error, Sharing sharing)
{
    sockaddr_in addr;
    if (!MakeAddress(address, port, addr)) {
        error = "not an IPv4 address: " + address;
        return Socket();
    }
    // SOCK_CLOEXEC closes the descriptor across exec.
    Socket s(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!s.Valid()) {
        error = std::string("socket: ") + std::strerror(errno);
        return Socket();
    }
    const int on = 1;
    // Stream sockets always take SO_REUSEADDR, but datagram sockets take it only when shared. That
    // is what lets several processes bind one broadcast address and port.
    if (type == SOCK_STREAM || sharing == Sharing::Shared)
        setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return Socket();
    }
    return s;
}

}  // namespace devsim
