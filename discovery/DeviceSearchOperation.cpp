/*
 * Runs a broadcast device search. StartSearch checks and sets the state under m_lock, starts a
 * sending thread that runs DoSearch, and blocks by joining it. DoSearch builds the request, opens
 * and prepares the socket, then runs passes: each is a SearchLoop round whose receiving thread
 * calls the hooks below (BeginReceiving, RoundGoesOn, TakeAnswer, IdentifyAnswer and others),
 * while the round's step sends the request. m_nState is shared under m_lock by the caller, the
 * sending, receiving and identification threads, and a pending CancelRequested becomes Cancelled
 * at each checkpoint. ConcludeSearch settles the final state, and the callback taken out of
 * m_pCallback gets OnSearchCompleted once.
 */
#include "discovery/DeviceSearchOperation.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <system_error>
#include <thread>

#include "discovery/IdentificationPool.h"
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "platform/ProcessInfo.h"
#include "platform/Sleep.h"

namespace {

// Allocation tags; each free below passes the same tag as the allocation it releases.
constexpr const char16_t* SEND_BUFFER_COMMENT = u"DeviceSearchOperation::DoSearch(): sendBuf";
constexpr const char16_t* RECV_BUFFER_COMMENT = u"DeviceSearchOperation::DoSearchReceive(): recvBuf";
constexpr const char16_t* TEMP_COMMENT = u"DeviceSearchOperation::DoSearchReceive(): temp";
// Answers waiting for an identification thread at most; a flood beyond
// this is left in the socket until the queue has room.
constexpr std::size_t MAX_QUEUED_ANSWERS = 4096;

// Widens each byte of the formatted address into one char16_t, which keeps the text intact only
// while it is plain ASCII.
std::u16string WideAddress(uint32_t address)
{
    const std::string text = FormatIPv4Address(address);
    return std::u16string(text.begin(), text.end());
}

// Only Cancelled and Finished keep their meaning; Idle, Running, CancelRequested and Failed all
// report Failed, which is why ConcludeSearch turns a pending cancel into Cancelled before this
// runs.
SearchResult CompletionCode(SearchState state)
{
    switch (state) {
    case Cancelled: return SearchResult::Cancelled;
    case Finished: return SearchResult::Finished;
    default: return SearchResult::Failed;
    }
}

}  // namespace

// Fields read by the SearchLoop receive loop: the cap on queued answers and the tag for its
// receive buffer.
DeviceSearchOperation::DeviceSearchOperation()
{
    m_nMaxQueuedAnswers = MAX_QUEUED_ANSWERS;
    m_recvBufferComment = RECV_BUFFER_COMMENT;
}

DeviceSearchOperation::~DeviceSearchOperation() = default;

// Both the sending and the receiving thread call this; under the lock the first caller creates the
// socket and later callers get the same descriptor. A failed bind closes the socket again, so the
// next call starts over instead of using an unbound socket.
int OpenSocket(DeviceSearchOperation& search)
{
    std::lock_guard<std::mutex> lock(search.m_lock);
    if (!search.m_socket.IsOpen()) {
        if (!search.m_socket.Create())
            return -1;
        if (search.m_nLocalPort != -1 && !search.m_socket.Bind(IPV4_ANY, static_cast<uint16_t>(search.m_nLocalPort))) {
            WriteLog(u"OpenSocket: bind failed, last error:%d\n", errno);
            search.m_socket.Close();
            return -1;
        }
    }
    return search.m_socket.Fd();
}

int DeviceSearchOperation::HandleReply(const uint8_t*, const char*, int)
{
    return 0;
}

int DeviceSearchOperation::BuildRequest(uint8_t*, int)
{
    return 0;
}

bool DeviceSearchOperation::IsAnswer(const uint8_t*, const char*, int)
{
    return true;
}

// Latches: once the limit has passed, m_bLimitReached stays true until StartSearch clears it. The
// state becomes Failed unless a cancel is pending or done, so a cancel still wins. With the
// default of 600000 ms, the first call after ten minutes turns the search Failed.
bool DeviceSearchOperation::LimitReached()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bLimitReached)
        return true;
    if (std::chrono::steady_clock::now() - m_searchStart < std::chrono::milliseconds(m_nSearchLimitMs))
        return false;
    m_bLimitReached = true;
    if (m_nState != CancelRequested && m_nState != Cancelled)
        m_nState = Failed;
    return true;
}

bool DeviceSearchOperation::SetCallback(std::unique_ptr<DeviceSearchFunc> callback)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bActive)
        return false;
    m_pCallback = std::move(callback);
    return true;
}

bool DeviceSearchOperation::IsSearchActive() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bActive;
}

DeviceSearchFunc* DeviceSearchOperation::LockedCallback()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pCallback.get();
}

SearchState DeviceSearchOperation::GetState() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nState;
}

int32_t DeviceSearchOperation::PassCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPassCount;
}

int32_t DeviceSearchOperation::PeakIdentifications() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPeakIdentifications;
}

SendFailure DeviceSearchOperation::LastSendFailure() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sendFailure;
}

// LimitReached takes m_lock itself, so it runs before this lock_guard is taken; std::mutex is not
// recursive.
bool DeviceSearchOperation::IdentificationMayStart()
{
    if (LimitReached())
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nState == Running;
}

bool DeviceSearchOperation::CancelSearch()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Before the first search the request waits for it, so that a search is
    // cancellable from the moment its object exists. After a search has
    // ended there is nothing to cancel; a stale request must not stop the
    // next search.
    if (m_bActive || m_nState == Idle) {
        m_nState = CancelRequested;
        return true;
    }
    return false;
}

bool DeviceSearchOperation::StillReceiving()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nState == CancelRequested)
        m_nState = Cancelled;
    return m_nState == Running;
}

void DeviceSearchOperation::SetFailedUnlessCancelling()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nState != CancelRequested && m_nState != Cancelled)
        m_nState = Failed;
}

SearchResult DeviceSearchOperation::StartSearch()
{
    bool cancelledBeforeStart = false;
    std::unique_ptr<DeviceSearchFunc> cancelledCallback;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A search is under way from here until its sending thread has
        // ended, whatever state its passes are in.
        if (m_bActive || m_nState == Running)
            return SearchResult::NotStarted;
        if (m_nState == CancelRequested) {
            // Cancelled before it started: no thread, no socket, no datagram.
            m_nState = Cancelled;
            cancelledBeforeStart = true;
            // The callback is moved out so that it is called outside the lock and destroyed after
            // its call, as at the end of a search that ran.
            cancelledCallback = std::move(m_pCallback);
        } else {
            m_bActive = true;
            m_nState = Running;
            m_nPassCount = 0;
            m_nRecvFailures = 0;
            m_nPeakIdentifications = 0;
            m_searchStart = std::chrono::steady_clock::now();
            m_bLimitReached = false;
            m_sendFailure = {};
        }
    }
    if (cancelledBeforeStart) {
        if (cancelledCallback)
            cancelledCallback->OnSearchCompleted(SearchResult::Cancelled);
        return SearchResult::Cancelled;
    }
    std::thread sender;
    unsigned long senderId = 0;
    try {
        // If no thread can be started, the search is rolled back: state Failed, not active, and
        // the callback dropped without a completion call.
        sender = StartLoggedThread([this] { DoSearch(); }, senderId);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nState = Failed;
        m_bActive = false;
        m_pCallback.reset();
        return SearchResult::NotStarted;
    }
    WriteLog(u"DeviceSearchOperation::StartSearch(): Thread created:0x%lx\n", senderId);
    // The join makes StartSearch blocking. m_bActive is cleared only after DoSearch has called and
    // dropped the callback, so SetCallback stays refused until then.
    sender.join();

    std::lock_guard<std::mutex> lock(m_lock);
    m_bActive = false;
    // For example, three silent passes leave Finished (no device found), which maps to
    // SearchResult::Finished.
    return CompletionCode(m_nState);
}

bool DeviceSearchOperation::PrepareSocket(int fd, bool haveRequest)
{
    if (fd < 0 || !haveRequest) {
        WriteLogA("DoSearch: OpenSocket failed\n");
        SetFailedUnlessCancelling();
        return false;
    }
    bool broadcast;
    int error;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        broadcast = m_socket.SetBroadcast(true);
        // errno is read under the same lock right after SetBroadcast, so the logged and stored
        // error belongs to that call.
        error = errno;
    }
    if (!broadcast) {
        WriteLogA("DoSearch: setsockopt failed, last error:%d\n", error);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Stored with the destination, so LastSendFailure can explain a search whose request
            // never went out.
            m_sendFailure = {error, m_nDestAddress};
        }
        SetFailedUnlessCancelling();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // A burst of answers must fit into the kernel's queue while one device
    // is being identified.
    m_socket.EnlargeReceiveBuffer(m_nKernelRecvBuffer);
    // The receiving thread starts before the first send; without a local
    // port its first receives would fail at once.
    if (m_nLocalPort == -1 && m_socket.LocalPort() == 0 && !m_socket.Bind(IPV4_ANY, 0)) {
        WriteLogA("OpenSocket: bind failed, last error:%d\n", errno);
        if (m_nState != CancelRequested)
            m_nState = Failed;
        return false;
    }
    return true;
}

// With m_nMaxPasses 3, passes start at counts 0, 1 and 2. Setting Running here restarts a pass
// that ended Failed, for example one with silence and no identified device, so every pass gets its
// own chance.
bool DeviceSearchOperation::BeginPass()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nPassCount >= m_nMaxPasses || m_bLimitReached)
        return false;
    if (m_nState == CancelRequested) {
        m_nState = Cancelled;
        return false;
    }
    m_nState = Running;
    return true;
}

bool DeviceSearchOperation::SendRequest(int fd, const uint8_t* request, int length)
{
    // The main send's errno is saved because the directed-broadcast sends overwrite it. Only the
    // main destination's failure fails the pass; failures of the subnet broadcasts are only
    // logged.
    const uint16_t destPort = static_cast<uint16_t>(m_nDestPort);
    const ssize_t sent = SendDatagramTo(fd, request, static_cast<std::size_t>(length), m_nDestAddress, destPort);
    const int sendError = errno;
    for (uint32_t subnet : m_directedBroadcasts)
        if (SendDatagramTo(fd, request, static_cast<std::size_t>(length), subnet, destPort) < 0)
            WriteLogA("DoSearch: sendto %s failed, last error:%d\n", WideAddress(subnet), errno);
    errno = sendError;
    if (sent >= 0)
        return true;
    WriteLogA("DoSearch: sendto failed, last error:%d\n", errno);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sendFailure = {sendError, m_nDestAddress};
    }
    SetFailedUnlessCancelling();
    return false;
}

// A pass whose request went out ends the search when it left Finished or Cancelled. A Failed pass
// leads to another one after m_nPassPauseMs, up to m_nMaxPasses. With the defaults, a network
// without devices gets three requests, and the 2000 ms pause also follows the last pass.
bool DeviceSearchOperation::RunPasses(int fd, const uint8_t* request, int length)
{
    bool requestSent = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nPassCount = 0;
    }
    while (BeginPass()) {
        bool sent = false;
        // RunRound runs this step with the receiving thread's id; sent and the pass count are set
        // inside it and read after RunRound returns.
        const bool ran = RunRound(fd, [&](unsigned long receiverId) {
            WriteLog(u"DeviceSearchOperation::DoSearch(): Thread created:0x%lx\n", receiverId);
            sent = SendRequest(fd, request, length);
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_nPassCount;
        });
        if (!ran) {
            WriteLogA("DoSearch: CreateThread failed\n");
            LogLastErrorText();
            SetFailedUnlessCancelling();
            break;
        }
        if (sent) {
            requestSent = true;
            const SearchState s = GetState();
            if (s == Finished || s == Cancelled)
                break;
        }
        if (m_nPassPauseMs > 0)
            SleepMilliseconds(static_cast<uint32_t>(m_nPassPauseMs));
    }
    return requestSent;
}

// Three outcomes. If the time limit was hit, the state is Failed unless cancelled. If the state is
// Failed and the socket was ready and the request went out at least once, it becomes Finished,
// since passes fail by silence when no device answered. If every send was refused, it stays Failed
// and the number of passes tried is logged.
void DeviceSearchOperation::ConcludeSearch(bool ready, bool requestSent)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nState == CancelRequested)
        m_nState = Cancelled;
    if (requestSent)
        m_sendFailure = {};
    if (m_bLimitReached && m_nState != Cancelled) {
        WriteLogA("DoSearch: search still running after %d ms; giving up\n", m_nSearchLimitMs);
        m_nState = Failed;
    } else if (m_nState == Failed && ready) {
        if (requestSent) {
            WriteLogA("DoSearch: no device found\n");
            m_nState = Finished;
        } else {
            WriteLogA("DoSearch: sendto failed, retried %d times\n", m_nPassCount);
        }
    }
}

// The first BuildRequest only asks for the length. The allocation gets at least one byte, so a
// zero-length request still yields a buffer, and only a positive length is written.
void DeviceSearchOperation::DoSearch()
{
    // The request, the socket and the passes; the end notification below
    // follows whatever happened here.
    const int length = BuildRequest(nullptr, 0);
    auto* sendBuf = static_cast<uint8_t*>(AllocMemWithComment(SEND_BUFFER_COMMENT, length > 0 ? length : 1));
    if (sendBuf && length > 0)
        BuildRequest(sendBuf, length);
    const int fd = OpenSocket(*this);
    const bool ready = PrepareSocket(fd, sendBuf != nullptr);
    const bool requestSent = ready && RunPasses(fd, sendBuf, length);
    ConcludeSearch(ready, requestSent);

    std::unique_ptr<DeviceSearchFunc> callback;
    SearchState finalState;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The socket is closed before completion is reported, so the next search's OpenSocket
        // creates a fresh one.
        m_socket.Close();
        finalState = m_nState;
        // Taken out under the lock and called without it, so OnSearchCompleted can call GetState
        // or SetCallback without deadlocking on the non-recursive m_lock.
        callback = std::move(m_pCallback);
    }
    if (callback)
        callback->OnSearchCompleted(CompletionCode(finalState));
    callback.reset();
    if (sendBuf)
        FreeMemWithComment(SEND_BUFFER_COMMENT, sendBuf);
}

// Runs at the start of each pass on its receiving thread. It resets the failure count, the receive
// time-out and the pass's identified flag, so each pass is judged only by its own answers.
bool DeviceSearchOperation::BeginReceiving()
{
    if (OpenSocket(*this) < 0) {
        WriteLogA("DoSearchReceive: OpenSocket failed\n");
        SetFailedUnlessCancelling();
        return false;
    }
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
        SetFailedUnlessCancelling();
        return false;
    }
    m_bPassIdentified = false;
    // Datagrams that are no answer do not end a silence: once they have
    // filled a receive time-out, that counts as a failed receive.
    m_roomWait = std::chrono::milliseconds(m_nRecvTimeoutMs > 0 ? m_nRecvTimeoutMs : 1000);
    m_quietSince = std::chrono::steady_clock::now();
    OnPassStarted();
    return true;
}

void DeviceSearchOperation::OnNoBuffer()
{
    SetFailedUnlessCancelling();
}

// A pass ends when the limit is hit, on cancel, when the state is no longer Running, or after
// m_nMaxRecvFailures failed receives in a row with the pool idle. With 5 failures and 1000 ms
// time-outs, about five seconds of silence end it: Finished if any answer of this pass identified
// a device, Failed otherwise.
bool DeviceSearchOperation::RoundGoesOn(const IdentificationPool& pool)
{
    if (LimitReached())
        return false;
    // Read before the state: an identification that ends in between has set
    // its result already.
    const bool poolIdle = pool.Idle();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nState == CancelRequested)
        m_nState = Cancelled;
    if (m_nState != Running)
        return false;
    // Silence alone does not end the pass while answers of it are still
    // being identified.
    if (m_nRecvFailures >= m_nMaxRecvFailures && poolIdle) {
        m_nState = m_bPassIdentified ? Finished : Failed;
        return false;
    }
    return true;
}

// A time-out of 0 or less becomes -1.
int DeviceSearchOperation::ReceiveWaitMs()
{
    return m_nRecvTimeoutMs > 0 ? m_nRecvTimeoutMs : -1;
}

// m_quietSince is used only by these receiving-side hooks and so is set without the lock;
// resetting it here also restarts the non-answer clock in OnOtherDatagram.
void DeviceSearchOperation::OnNoDatagram(int error)
{
    m_quietSince = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    // Failures past the count that ends a pass (while its last
    // identifications run) are not worth a line each.
    if (m_nRecvFailures < m_nMaxRecvFailures)
        WriteLogA("DoSearchReceive: recvfrom failed, last error:%d\n", error);
    ++m_nRecvFailures;
}

// Resetting m_nRecvFailures to 0 means only failures in a row end a pass. The wide copy of the
// address exists only for the log line and is freed at once.
bool DeviceSearchOperation::TakeAnswer(const uint8_t* datagram, int length, uint32_t source)
{
    const std::string address = FormatIPv4Address(source);
    if (!IsAnswer(datagram, address.c_str(), length))
        return false;
    char16_t* wide = nullptr;
    if (AToW(address.c_str(), &wide) > 0)
        WriteLog(u"DeviceSearchOperation::DoSearchReceive(): Device IP: %s\n", static_cast<const char16_t*>(wide));
    if (wide)
        FreeMemWithComment(TEMP_COMMENT, wide);
    m_quietSince = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    m_nRecvFailures = 0;
    return true;
}

// With a 1000 ms time-out and non-answers every 100 ms, the first non-answer a full second after
// the last answer or failure counts as one failure and restarts the clock. A steady stream of them
// ends the pass after about m_nMaxRecvFailures seconds.
void DeviceSearchOperation::OnOtherDatagram()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_quietSince < m_roomWait)
        return;
    WriteLogA("DoSearchReceive: no answer within the receive time-out, only other datagrams\n");
    m_quietSince = now;
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_nRecvFailures;
}

void DeviceSearchOperation::AfterReceive()
{
    if (m_nRecvPauseMs > 0)
        SleepMilliseconds(static_cast<uint32_t>(m_nRecvPauseMs));
}

// Runs on a pool thread. Queued work checks IdentificationMayStart first, so after a cancel or the
// time limit no queued answer reaches HandleReply. m_bPassIdentified is atomic because several
// identification threads may set it at once.
void DeviceSearchOperation::IdentifyAnswer(const std::vector<uint8_t>& datagram, const std::string& address)
{
    if (IdentificationMayStart() && HandleReply(datagram.data(), address.c_str(), static_cast<int>(datagram.size())) != 0)
        m_bPassIdentified = true;
}

void DeviceSearchOperation::OnRoundEnded(int peak)
{
    // Cancelled or out of time, the queued answers were dropped; the
    // identifications under way ran to their end.
    std::lock_guard<std::mutex> lock(m_lock);
    // The maximum over all passes, so PeakIdentifications reports the busiest pass.
    m_nPeakIdentifications = std::max(m_nPeakIdentifications, static_cast<int32_t>(peak));
}
