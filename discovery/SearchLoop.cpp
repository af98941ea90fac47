/*
 * Builds and recognises the single SNMP request that every search sends, and runs the receiving
 * half of a search round. RunRound starts the receiving thread through StartLoggedThread, which
 * returns the thread's kernel id, then runs the caller's send on the calling thread and joins. On
 * that thread, ReceiveRound gets a buffer and a per-round IdentificationPool, and Receive polls
 * the socket and queues each taken answer on the pool, while the virtual hooks decide when to stop
 * and which datagrams count. Pool threads end in IdentifySender, which hands each outcome to
 * m_record.
 */
#include "discovery/SearchLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

#include "discovery/IdentificationPool.h"
#include "discovery/LookupCancel.h"
#include "discovery/PrinterInfo.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Encoding.h"
#include "foundation/Memory.h"
#include "platform/HttpRequest.h"
#include "platform/ProcessInfo.h"
#include "platform/UdpSocket.h"

namespace {

// One datagram within waitMs; -1 with errno (EAGAIN when none came).
ssize_t ReceiveWithin(int fd, uint8_t* buffer, std::size_t capacity, int waitMs, uint32_t& source)
{
    pollfd p {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    // A poll timeout (0) is reported as EAGAIN, as a receive that found nothing would report it; a
    // poll failure keeps poll's own errno.
    if (ready <= 0) {
        if (ready == 0)
            errno = EAGAIN;
        return -1;
    }
    return ReceiveDatagramFrom(fd, buffer, capacity, MSG_DONTWAIT, &source);
}

// BER definite length. Below 0x80 it takes one byte; otherwise 0x80|count is followed by the
// big-endian bytes, so 300 (0x012C) becomes 82 01 2C.
void AppendLength(std::vector<uint8_t>& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    uint8_t bytes[sizeof(std::size_t)];
    int n = 0;
    // The bytes are gathered low byte first, and the loop below writes them back in reverse order.
    for (std::size_t v = length; v; v >>= 8)
        bytes[n++] = static_cast<uint8_t>(v);
    out.push_back(static_cast<uint8_t>(0x80 | n));
    while (n)
        out.push_back(bytes[--n]);
}

std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> out {tag};
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The first two arcs merge into 40*a+b, and each sub-identifier is written in base 128 with the
// high bit set on every group but the last. For example, 52817 gives groups 3, 28, 81, which
// become 83 9C 51. With fewer than two arcs the content stays empty.
std::vector<uint8_t> EncodeOid(const std::vector<unsigned long>& arcs)
{
    std::vector<uint8_t> content;
    if (arcs.size() >= 2) {
        std::vector<unsigned long> sub {arcs[0] * 40 + arcs[1]};
        sub.insert(sub.end(), arcs.begin() + 2, arcs.end());
        for (unsigned long v : sub) {
            uint8_t groups[10];
            int n = 0;
            do {
                groups[n++] = static_cast<uint8_t>(v & 0x7F);
                v >>= 7;
            } while (v);
            while (n > 1)
                content.push_back(static_cast<uint8_t>(0x80 | groups[--n]));
            content.push_back(groups[0]);
        }
    }
    return Tlv(0x06, content);
}

// One BER element at data[pos]: its tag and the span of its content.
bool ReadBer(const uint8_t* data, std::size_t size, std::size_t& pos, uint8_t& tag, std::size_t& contentStart,
             std::size_t& contentLength)
{
    // At least the tag and the first length byte must be present.
    if (pos + 2 > size)
        return false;
    tag = data[pos];
    std::size_t at = pos + 1;
    std::size_t length = data[at++];
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        // Only 1 to 4 length bytes are accepted; 0x80 alone (indefinite length) is rejected.
        if (bytes == 0 || bytes > 4 || at + bytes > size)
            return false;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | data[at++];
    }
    // Written as size - at so that at + length cannot wrap.
    if (length > size - at)
        return false;
    contentStart = at;
    contentLength = length;
    // pos moves past the element, so the next call reads its sibling.
    pos = at + length;
    return true;
}

}  // namespace

// Checks the outer SEQUENCE, a one-byte INTEGER version of 0 or 1, and the OCTET STRING community.
// Every inner read is bounded by the end of the outer sequence.
bool IsSnmpResponse(const uint8_t* datagram, int length)
{
    if (!datagram || length <= 0)
        return false;
    const std::size_t size = static_cast<std::size_t>(length);
    std::size_t pos = 0, start = 0, content = 0;
    uint8_t tag = 0;
    if (!ReadBer(datagram, size, pos, tag, start, content) || tag != 0x30)
        return false;
    const std::size_t end = start + content;
    pos = start;
    std::size_t versionStart = 0, versionLength = 0;
    if (!ReadBer(datagram, end, pos, tag, versionStart, versionLength) || tag != 0x02 || versionLength != 1 ||
        datagram[versionStart] > 1)
        return false;
    if (!ReadBer(datagram, end, pos, tag, start, content) || tag != 0x04)
        return false;
    // GetResponse (0xA2); nothing else answers a GetRequest.
    return ReadBer(datagram, end, pos, tag, start, content) && tag == 0xA2;
}

// Layout: SEQUENCE { version 0, community, [A0] { request-id, error-status 0, error-index 0,
// SEQUENCE { SEQUENCE { OID, NULL } } } }.
std::vector<uint8_t> BuildSnmpGetRequest(const std::string& community)
{
    std::vector<unsigned long> arcs;
    ParseDottedOid(SNMP_OID_PRODUCT_NAME, arcs);
    const std::vector<uint8_t> integer0 {0x02, 0x01, 0x00};
    const std::vector<uint8_t> requestId {0x02, 0x01, 0x02};
    const std::vector<uint8_t> null {0x05, 0x00};
    std::vector<uint8_t> binding = Tlv(0x30, Concat({EncodeOid(arcs), null}));
    std::vector<uint8_t> pdu = Tlv(0xA0, Concat({requestId, integer0, integer0, Tlv(0x30, binding)}));
    std::vector<uint8_t> communityTlv = Tlv(0x04, std::vector<uint8_t>(community.begin(), community.end()));
    return Tlv(0x30, Concat({integer0, communityTlv, pdu}));
}

std::string SendFailureText(const SendFailure& failure)
{
    std::string words;
    switch (failure.error) {
    case ENETUNREACH: words = "network is unreachable"; break;
    // What the system says of a broadcast that the socket or the
    // interface does not allow.
    case EACCES: words = "permission denied: broadcast not allowed on this interface"; break;
    // strerrordesc_np (glibc) gives the untranslated description, or null for an unknown number.
    default: {
        // The system's English words, whatever the locale.
        const char* text = strerrordesc_np(failure.error);
        words = text ? text : "error " + std::to_string(failure.error);
        // Lower-cases the first letter so the words read on after "cannot send to address: ".
        if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
            words[0] = static_cast<char>(words[0] - 'A' + 'a');
        break;
    }
    }
    return "cannot send to " + FormatIPv4Address(failure.address) + ": " + words;
}

// The future blocks until the new thread has stored its id, so kernelId is set before this
// returns; a failed thread creation throws from the std::thread constructor.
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

// The receiver starts before send, so answers to the first requests are already being read.
bool SearchLoop::RunRound(int fd, const std::function<void(unsigned long)>& send)
{
    std::thread receiver;
    unsigned long receiverId = 0;
    try {
        receiver = StartLoggedThread([this, fd] { ReceiveRound(fd); }, receiverId);
    } catch (const std::system_error& e) {
        // Turns the exception's code into errno, which is what the header promises on false.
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
    // Keeps at least one byte even when the setting is zero or negative.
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
    // A fresh pool each round limits identifications running at once to m_nMaxIdentifications.
    IdentificationPool pool(m_nMaxIdentifications);
    Receive(fd, buffer, capacity, pool);
    // EndReceiving runs before Close so that it still sees the queued identifications.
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
        // Zeroing the buffer each time leaves no bytes from an earlier, longer datagram.
        std::memset(buffer, 0, capacity);
        uint32_t source = 0;
        const ssize_t n = ReceiveWithin(fd, buffer, capacity, ReceiveWaitMs(), source);
        // errno is saved before the hooks run, since they may change it.
        const int error = errno;
        // A stop that came during the wait discards whatever was received.
        if (!StillReceiving())
            break;
        if (n < 0) {
            OnNoDatagram(error);
        } else if (TakeAnswer(buffer, static_cast<int>(n), source)) {
            // The sender is captured by value, so the task does not depend on this loop's locals.
            pool.Submit([this, sender = Ipv4Address(source)] { IdentifyAnswer(sender); });
        } else {
            OnOtherDatagram();
        }
        if (!StillReceiving())
            break;
        AfterReceive();
    }
}

bool SearchLoop::IdentifySender(Ipv4Address sender)
{
    // A device that answers slowly must not hold an identification thread.
    ScopedHttpRequestLimit limit(m_nIdentifyHttpLimitMs);
    PrinterInfoResult unused = PrinterInfoResult::Identified;
    // GetPrinterInfo's result code is not used here; only the returned record matters.
    std::optional<DeviceRecord> record = m_identify ? m_identify(sender) : CPrinterInfo::GetPrinterInfo(sender, unused);
    // A lookup that was cancelled and found nothing is not reported to m_record.
    if (!record && LookupCancelled())
        return false;
    const bool identified = record.has_value();
    const IdentifyVerdict verdict = record ? record->verdict : IdentifyVerdict::NotIdentified;
    if (m_record)
        m_record({sender, std::move(record), verdict});
    return identified;
}
