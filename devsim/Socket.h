#pragma once
#include <string>

namespace devsim {

// Owns one socket descriptor; closes it on destruction.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Reset(); }
    Socket(Socket&& other) noexcept : m_fd(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset();

private:
    int m_fd = -1;
};

// Whether a bound socket may share its address and port.
enum class Sharing {
    // A device's own service. A stream socket still takes SO_REUSEADDR (a
    // restart must not wait for old connections), which never lets a second
    // listener in; a datagram socket does not, so a second simulator
    // serving the same address is refused ("Address already in use").
    Exclusive,
    // A broadcast listener: every simulator on the host hears broadcasts.
    Shared,
};

// A socket of `type` (SOCK_STREAM or SOCK_DGRAM) bound to address:port; an
// invalid Socket and `error` set on failure.
Socket BindSocket(int type, const std::string& address, int port, std::string& error,
                  Sharing sharing = Sharing::Exclusive);

}  // namespace devsim
