#include "discovery/NetWork.h"

#include <cerrno>
#include <sys/socket.h>

#include "discovery/LookupCancel.h"
#include "discovery/OstraPacket.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"

int NetWork::SendByUdp(const uint8_t* data, std::size_t length, uint32_t address)
{
    // A socket left from an earlier call is not reused.
    int result = -1;
    if (m_socket.Create()) {
        // Connecting fixes the peer: replies from any other address or port
        // never reach this socket.
        if (m_socket.Connect(address, OSTRA_PORT))
            result = static_cast<int>(m_socket.Send(data, length));
    }
    if (result < 0) {
        int error = errno;
        WriteLog(u"NetWork::SendByUdp Socket Sendto Failed, %d. IP: %s, Port: %d.\n", error,
                 Utf8ToUtf16(FormatIPv4Address(address)), static_cast<int>(OSTRA_PORT));
    }
    return result;
}

int NetWork::WaitForReply() const
{
    if (!LookupCancellable())
        return m_socket.WaitReadable(m_nRecvTimeoutMs);
    // In slices, so that a cancelled lookup stops waiting soon.
    uint32_t left = m_nRecvTimeoutMs;
    for (;;) {
        const uint32_t slice = left < kLookupCancelPollMs ? left : kLookupCancelPollMs;
        const int ready = m_socket.WaitReadable(slice);
        left -= slice;
        if (ready != 0 || left == 0 || LookupCancelled())
            return ready;
    }
}

int NetWork::RecvUDP(uint8_t* buffer)
{
    int result = -1;
    int ready = WaitForReply();
    if (ready < 0) {
        WriteLog(u"NetWork::RecvUDP Socket Select Failed, %d\n", errno);
        result = ready;
    } else if (ready == 0) {
        result = 0;
    } else {
        // MSG_TRUNC reports the datagram's real length, so a reply longer
        // than the buffer is noticed instead of being read cut short.
        ssize_t n = m_socket.ReceiveFrom(buffer, OSTRA_MAX_REPLY_SIZE, MSG_TRUNC | MSG_DONTWAIT);
        if (n > static_cast<ssize_t>(OSTRA_MAX_REPLY_SIZE)) {
            errno = EMSGSIZE;
            result = -1;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            result = 0;
        } else {
            result = static_cast<int>(n);
        }
    }
    m_socket.Close();
    return result;
}
