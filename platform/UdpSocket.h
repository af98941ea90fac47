#pragma once
// IPv4 UDP socket, owned: the descriptor is closed with the object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Dotted IPv4 text <-> 32-bit address in host byte order.
bool ParseIPv4Address(const std::string& text, uint32_t& hostOrder);
std::string FormatIPv4Address(uint32_t hostOrder);
// The classic, lenient dotted-address parser (inet_aton: also 10.1, 0x0A.1,
// 010.0.0.1); false when it cannot read the text at all.
bool ParseClassicIPv4Address(const std::string& text, uint32_t& hostOrder);

constexpr uint32_t IPV4_ANY = 0;
constexpr uint32_t IPV4_BROADCAST = 0xFFFFFFFFu;

// Plain descriptor forms, for a socket that several threads share while its
// owner keeps it open.
ssize_t SendDatagramTo(int fd, const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port);
// As SendDatagramTo, but never waits for room in the send queue: a full
// queue fails the send with EAGAIN (or ENOBUFS) in errno.
ssize_t SendDatagramNoWait(int fd, const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port);
ssize_t ReceiveDatagramFrom(int fd, void* buffer, std::size_t capacity, int flags, uint32_t* sourceHostOrder = nullptr,
                            uint16_t* sourcePort = nullptr);

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& other) noexcept : m_nFd(other.m_nFd) { other.m_nFd = -1; }

    // Creates the socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP); false on failure
    // with errno set. An open socket is closed first.
    bool Create();
    void Close();
    bool IsOpen() const { return m_nFd >= 0; }
    int Fd() const { return m_nFd; }

    bool SetBroadcast(bool enable);
    // SO_RCVTIMEO; 0 means wait without limit.
    bool SetReceiveTimeout(uint32_t milliseconds);
    // Makes the kernel receive queue as large as the system allows, up to
    // wantedBytes (SO_RCVBUFFORCE when privileged, else SO_RCVBUF).
    // Returns the size the kernel reports afterwards.
    int EnlargeReceiveBuffer(int wantedBytes);

    bool Bind(uint32_t addressHostOrder, uint16_t port);
    // Fixes the peer: afterwards only datagrams from that address and port
    // reach the socket.
    bool Connect(uint32_t addressHostOrder, uint16_t port);
    // The local port, or 0 when none is assigned yet (or on failure).
    uint16_t LocalPort() const;

    ssize_t SendTo(const void* data, std::size_t length, uint32_t addressHostOrder, uint16_t port);
    ssize_t Send(const void* data, std::size_t length);
    // One datagram into buffer. With MSG_TRUNC in flags the result is the
    // datagram's real length even when only capacity bytes were stored.
    ssize_t ReceiveFrom(void* buffer, std::size_t capacity, int flags, uint32_t* sourceHostOrder = nullptr,
                        uint16_t* sourcePort = nullptr);

    // Waits for a datagram (or a pending error): >0 ready, 0 timed out,
    // <0 failure.
    int WaitReadable(uint32_t milliseconds) const;

private:
    int m_nFd = -1;
};
