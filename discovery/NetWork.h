#pragma once
// One OSTRA request/reply exchange with one device over UDP.
#include <cstddef>
#include <cstdint>

#include "platform/UdpSocket.h"

class NetWork {
public:
    // Sends the bytes to port 47545 of address (host byte order) from a new
    // socket, which only accepts datagrams from that address and port.
    // Returns the bytes sent, or a negative value on failure (logged).
    int SendByUdp(const uint8_t* data, std::size_t length, uint32_t address);
    // Waits up to the receive time-out for one datagram of at most 512 bytes
    // into buffer (which holds at least 512 bytes). Returns its length, 0
    // when the time ran out, a negative value on failure, also when the
    // datagram was longer than 512 bytes. Closes the socket in every case.
    int RecvUDP(uint8_t* buffer);

    uint32_t m_nRecvTimeoutMs = 2000;

private:
    // WaitReadable over the receive time-out; ends early (0) when the
    // thread's lookups are cancelled (LookupCancel.h).
    int WaitForReply() const;

    UdpSocket m_socket;
};
