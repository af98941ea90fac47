#include "discovery/BroadcastSearch.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "discovery/IdentificationPool.h"
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/Settings.h"
#include "platform/Sleep.h"

namespace {

constexpr const char16_t* SEND_BUFFER_COMMENT = u"DeviceSearchOperation::DoSearch(): sendBuf";
constexpr const char16_t* RECV_BUFFER_COMMENT = u"DeviceSearchOperation::DoSearchReceive(): recvBuf";
constexpr const char16_t* TEMP_COMMENT = u"DeviceSearchOperation::DoSearchReceive(): temp";
// Answers waiting for an identification thread at most; a flood beyond
// this is left in the socket until the queue has room.
constexpr std::size_t MAX_QUEUED_ANSWERS = 4096;

}  // namespace

BroadcastSearch::BroadcastSearch()
{
    m_nMaxQueuedAnswers = MAX_QUEUED_ANSWERS;
    m_recvBufferComment = RECV_BUFFER_COMMENT;
}

BroadcastSearch::~BroadcastSearch() = default;

int32_t BroadcastSearch::PassCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPassCount;
}

int32_t BroadcastSearch::PeakIdentifications() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPeakIdentifications;
}

SendFailure BroadcastSearch::LastSendFailure() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sendFailure;
}

void BroadcastSearch::CancelSearch()
{
    m_bCancel = true;
}

bool BroadcastSearch::LimitReached()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bLimitReached)
        return true;
    if (std::chrono::steady_clock::now() - m_searchStart < std::chrono::milliseconds(m_nSearchLimitMs))
        return false;
    m_bLimitReached = true;
    m_pass = Pass::Failed;
    return true;
}

bool BroadcastSearch::StillReceiving()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_bCancel && m_pass == Pass::Open;
}

void BroadcastSearch::FailPass()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pass = Pass::Failed;
}

SearchResult BroadcastSearch::StartSearch()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bStarted)
            return SearchResult::NotStarted;
        m_bStarted = true;
        m_searchStart = std::chrono::steady_clock::now();
    }
    // Cancelled before it started: no thread, no socket, no datagram.
    if (m_bCancel)
        return SearchResult::Cancelled;
    std::thread sender;
    unsigned long senderId = 0;
    try {
        sender = StartLoggedThread([this] { Search(); }, senderId);
    } catch (const std::system_error&) {
        return SearchResult::NotStarted;
    }
    WriteLog(u"DeviceSearchOperation::StartSearch(): Thread created:0x%lx\n", senderId);
    sender.join();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_result;
}

bool BroadcastSearch::PrepareSocket(bool haveRequest)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_socket.Create() && m_nLocalPort != -1 && !m_socket.Bind(IPV4_ANY, static_cast<uint16_t>(m_nLocalPort))) {
        WriteLog(u"OpenSocket: bind failed, last error:%d\n", errno);
        m_socket.Close();
    }
    if (!m_socket.IsOpen() || !haveRequest) {
        WriteLogA("DoSearch: OpenSocket failed\n");
        m_pass = Pass::Failed;
        return false;
    }
    if (!m_socket.SetBroadcast(true)) {
        m_sendFailure = {errno, m_nDestAddress};
        WriteLogA("DoSearch: setsockopt failed, last error:%d\n", m_sendFailure.error);
        m_pass = Pass::Failed;
        return false;
    }
    // A burst of answers must fit into the kernel's queue while one device
    // is being identified.
    m_socket.EnlargeReceiveBuffer(m_nKernelRecvBuffer);
    // The receiving thread starts before the first send; without a local
    // port its first receives would fail at once.
    if (m_nLocalPort == -1 && m_socket.LocalPort() == 0 && !m_socket.Bind(IPV4_ANY, 0)) {
        WriteLogA("OpenSocket: bind failed, last error:%d\n", errno);
        m_pass = Pass::Failed;
        return false;
    }
    return true;
}

bool BroadcastSearch::BeginPass()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nPassCount >= m_nMaxPasses || m_bLimitReached || m_bCancel)
        return false;
    m_pass = Pass::Open;
    return true;
}

bool BroadcastSearch::SendRequest(const uint8_t* request, int length)
{
    const int fd = m_socket.Fd();
    const uint16_t destPort = static_cast<uint16_t>(m_nDestPort);
    const ssize_t sent = SendDatagramTo(fd, request, static_cast<std::size_t>(length), m_nDestAddress, destPort);
    const int sendError = errno;
    for (uint32_t subnet : m_directedBroadcasts)
        if (SendDatagramTo(fd, request, static_cast<std::size_t>(length), subnet, destPort) < 0) {
            const int error = errno;
            WriteLogA("DoSearch: sendto %s failed, last error:%d\n", Ipv4Address(subnet).ToU16String(), error);
        }
    if (sent >= 0)
        return true;
    WriteLogA("DoSearch: sendto failed, last error:%d\n", sendError);
    std::lock_guard<std::mutex> lock(m_lock);
    m_sendFailure = {sendError, m_nDestAddress};
    m_pass = Pass::Failed;
    return false;
}

bool BroadcastSearch::RunPasses(const uint8_t* request, int length)
{
    bool requestSent = false;
    while (BeginPass()) {
        bool sent = false;
        const bool ran = RunRound(m_socket.Fd(), [&](unsigned long receiverId) {
            WriteLog(u"DeviceSearchOperation::DoSearch(): Thread created:0x%lx\n", receiverId);
            sent = SendRequest(request, length);
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_nPassCount;
        });
        if (!ran) {
            WriteLogA("DoSearch: CreateThread failed\n");
            LogLastErrorText();
            FailPass();
            break;
        }
        if (sent) {
            requestSent = true;
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_pass == Pass::Identified || m_bCancel)
                break;
        }
        if (m_nPassPauseMs > 0)
            SleepMilliseconds(static_cast<uint32_t>(m_nPassPauseMs));
    }
    return requestSent;
}

SearchResult BroadcastSearch::Conclude(bool ready, bool requestSent)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (requestSent)
        m_sendFailure = {};
    if (m_bCancel)
        return SearchResult::Cancelled;
    if (m_bLimitReached) {
        WriteLogA("DoSearch: search still running after %d ms; giving up\n", m_nSearchLimitMs);
        return SearchResult::Failed;
    }
    if (m_pass == Pass::Identified)
        return SearchResult::Finished;
    if (m_pass == Pass::Failed && ready) {
        if (requestSent) {
            WriteLogA("DoSearch: no device found\n");
            return SearchResult::Finished;
        }
        WriteLogA("DoSearch: sendto failed, retried %d times\n", m_nPassCount);
    }
    return SearchResult::Failed;
}

void BroadcastSearch::Search()
{
    const std::vector<uint8_t> request = BuildSnmpGetRequest(DebugSettings.snmpCommunity);
    const int length = static_cast<int>(request.size());
    auto* sendBuf = static_cast<uint8_t*>(AllocMemWithComment(SEND_BUFFER_COMMENT, request.size()));
    if (sendBuf)
        std::copy(request.begin(), request.end(), sendBuf);
    const bool ready = PrepareSocket(sendBuf != nullptr);
    const bool requestSent = ready && RunPasses(sendBuf, length);
    const SearchResult result = Conclude(ready, requestSent);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_socket.Close();
        m_result = result;
    }
    if (sendBuf)
        FreeMemWithComment(SEND_BUFFER_COMMENT, sendBuf);
}

bool BroadcastSearch::BeginReceiving()
{
    bool timeoutSet;
    int error;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // 0 (or less) leaves the receive without a limit, as the system does.
        timeoutSet = m_socket.SetReceiveTimeout(m_nRecvTimeoutMs > 0 ? static_cast<uint32_t>(m_nRecvTimeoutMs) : 0);
        error = errno;
        m_nRecvFailures = 0;
    }
    if (!timeoutSet) {
        WriteLogA("DoSearchReceive: setsockopt failed, last error:%d\n", error);
        FailPass();
        return false;
    }
    m_bPassIdentified = false;
    m_passSenders.clear();
    // Datagrams that are no answer do not end a silence: once they have
    // filled a receive time-out, that counts as a failed receive.
    m_roomWait = std::chrono::milliseconds(m_nRecvTimeoutMs > 0 ? m_nRecvTimeoutMs : 1000);
    m_quietSince = std::chrono::steady_clock::now();
    return true;
}

void BroadcastSearch::OnNoBuffer()
{
    FailPass();
}

bool BroadcastSearch::RoundGoesOn(const IdentificationPool& pool)
{
    if (LimitReached())
        return false;
    // Read before the pass: an identification that ends in between has set
    // its result already.
    const bool poolIdle = pool.Idle();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bCancel || m_pass != Pass::Open)
        return false;
    // Silence alone does not end the pass while answers of it are still
    // being identified.
    if (m_nRecvFailures >= m_nMaxRecvFailures && poolIdle) {
        m_pass = m_bPassIdentified ? Pass::Identified : Pass::Failed;
        return false;
    }
    return true;
}

int BroadcastSearch::ReceiveWaitMs()
{
    return m_nRecvTimeoutMs > 0 ? m_nRecvTimeoutMs : -1;
}

void BroadcastSearch::OnNoDatagram(int error)
{
    m_quietSince = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    // Failures past the count that ends a pass (while its last
    // identifications run) are not worth a line each.
    if (m_nRecvFailures < m_nMaxRecvFailures)
        WriteLogA("DoSearchReceive: recvfrom failed, last error:%d\n", error);
    ++m_nRecvFailures;
}

bool BroadcastSearch::TakeAnswer(const uint8_t* datagram, int length, uint32_t source)
{
    // Anything else reaching the port (or the same sender again) would start
    // another lookup and keep the search from ever seeing silence.
    if (!IsSnmpResponse(datagram, length) || !m_passSenders.insert(source).second)
        return false;
    char16_t* wide = nullptr;
    if (AToW(FormatIPv4Address(source).c_str(), &wide) > 0)
        WriteLog(u"DeviceSearchOperation::DoSearchReceive(): Device IP: %s\n", static_cast<const char16_t*>(wide));
    if (wide)
        FreeMemWithComment(TEMP_COMMENT, wide);
    m_quietSince = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    m_nRecvFailures = 0;
    return true;
}

void BroadcastSearch::OnOtherDatagram()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_quietSince < m_roomWait)
        return;
    WriteLogA("DoSearchReceive: no answer within the receive time-out, only other datagrams\n");
    m_quietSince = now;
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_nRecvFailures;
}

void BroadcastSearch::AfterReceive()
{
    if (m_nRecvPauseMs > 0)
        SleepMilliseconds(static_cast<uint32_t>(m_nRecvPauseMs));
}

void BroadcastSearch::IdentifyAnswer(Ipv4Address sender)
{
    // A queued answer starts only while its pass is open, not cancelled and
    // within the time limit.
    if (!LimitReached() && StillReceiving() && IdentifySender(sender))
        m_bPassIdentified = true;
}

void BroadcastSearch::OnRoundEnded(int peak)
{
    // Cancelled or out of time, the queued answers were dropped; the
    // identifications under way ran to their end.
    std::lock_guard<std::mutex> lock(m_lock);
    m_nPeakIdentifications = std::max(m_nPeakIdentifications, static_cast<int32_t>(peak));
}
