#pragma once
// Broadcast search: a sending thread that broadcasts a request in passes,
// each a round of the search loop (SearchLoop) whose receiving thread hands
// every answer to HandleReply until the network has been silent for a
// while. The answers of a pass are
// identified at once, up to m_nMaxIdentifications of them, each on a thread
// of the pass's identification pool, while the receiving thread goes on
// receiving: a burst of answers from senders that never answer the lookups
// costs a few lookup times, not one lookup time per sender. A pass ends
// when the network has been silent and its identifications have finished.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/SearchLoop.h"
#include "foundation/Ipv4Address.h"
#include "platform/UdpSocket.h"

struct DeviceInfo;
class IdentificationPool;

enum SearchState : int32_t {
    Idle = 0,
    Running = 1,
    CancelRequested = 2,
    Cancelled = 3,
    Finished = 4,
    Failed = 5,
};

// How a search ended; the numbers are the ones the log and the JSON show.
enum class SearchResult : int {
    Finished = 0,  // devices may or may not have been found
    Failed = 1,
    Cancelled = 2,
    NotStarted = 100,  // a search was already running, or none could start
};

// OnDeviceFound and OnDeviceNotIdentified are called on the identification
// threads of a pass, for several senders at once (never twice at once for
// one sender), in the order in which the identifications finish: an
// implementation guards what the calls share. OnSearchCompleted comes
// last, on the sending thread, once every identification has ended.
class DeviceSearchFunc {
public:
    virtual ~DeviceSearchFunc() = default;
    virtual void OnDeviceFound(const DeviceInfo& info) = 0;
    // Finished, Failed or Cancelled.
    virtual void OnSearchCompleted(SearchResult code) = 0;
    // An answer whose sender gave no product name by either protocol.
    virtual void OnDeviceNotIdentified(Ipv4Address address) { (void)address; }
};

class DeviceSearchOperation : public SearchLoop {
public:
    DeviceSearchOperation();
    virtual ~DeviceSearchOperation();
    DeviceSearchOperation(const DeviceSearchOperation&) = delete;
    DeviceSearchOperation& operator=(const DeviceSearchOperation&) = delete;

    // Blocks until the search has ended; NotStarted when one is already
    // running or its thread cannot start.
    SearchResult StartSearch();
    // Any thread; the search ends within about one receive time-out, or
    // once the identifications in progress have returned (queued ones never
    // start). Before the first
    // search the request is kept, and that search ends at once as Cancelled.
    // False after a search has ended: no search to take the request.
    bool CancelSearch();
    // Installs the callback for the next search; the search owns it and
    // destroys it when it ends. Refused (false) while a search runs, whose
    // identification threads may be using the installed one.
    bool SetCallback(std::unique_ptr<DeviceSearchFunc> callback);
    SearchState GetState() const;
    bool IsSearchActive() const;

    // Nonzero when the answer identified a device. address is the sender's
    // dotted IPv4 text. Called on an identification thread of the pass, for
    // up to m_nMaxIdentifications answers at once.
    virtual int HandleReply(const uint8_t* datagram, const char* address, int length);
    // The request length; with a buffer of at least that capacity, also
    // writes the request (zero-filling the buffer first).
    virtual int BuildRequest(uint8_t* buffer, int capacity);

    // Settings of a search; set them before StartSearch.
    int32_t m_nMaxPasses = 3;
    int32_t m_nMaxRecvFailures = 5;
    int32_t m_nPassPauseMs = 2000;
    int32_t m_nRecvPauseMs = 0;
    int32_t m_nRecvTimeoutMs = 1000;
    int32_t m_nLocalPort = -1;                 // -1: the search picks a free port
    uint32_t m_nDestAddress = IPV4_BROADCAST;  // host byte order
    // Subnet broadcast addresses each pass's request also goes to (host
    // byte order), for routers that forward directed broadcasts.
    std::vector<uint32_t> m_directedBroadcasts;
    // A whole search ends as failed after this long, whatever it receives.
    int32_t m_nSearchLimitMs = 10 * 60 * 1000;

    // The last search's counters (tests and diagnostics).
    int32_t PassCount() const;
    // The most identifications that ran at the same time in one pass.
    int32_t PeakIdentifications() const;
    // Why the last search's request never went out (the last refused
    // send, or the broadcast option refused); none when it went out once.
    SendFailure LastSendFailure() const;

    friend int OpenSocket(DeviceSearchOperation& search);

protected:
    DeviceSearchFunc* LockedCallback();
    // Called on the receiving thread when a pass starts listening.
    virtual void OnPassStarted() {}
    // Whether a received datagram is an answer to the search. Only an
    // answer goes to HandleReply and counts as the network not being silent;
    // other datagrams are dropped, and a receive time-out's worth of them
    // counts as one failed receive. The base takes every datagram.
    virtual bool IsAnswer(const uint8_t* datagram, const char* address, int length);

    // The receiving side of a pass (SearchLoop's hooks).
    bool BeginReceiving() override;
    void OnNoBuffer() override;
    bool RoundGoesOn(const IdentificationPool& pool) override;
    int ReceiveWaitMs() override;
    // state is Running? If not, turns a pending cancel into Cancelled.
    bool StillReceiving() override;
    void OnNoDatagram(int error) override;
    bool TakeAnswer(const uint8_t* datagram, int length, uint32_t source) override;
    void OnOtherDatagram() override;
    void AfterReceive() override;
    void IdentifyAnswer(const std::vector<uint8_t>& datagram, const std::string& address) override;
    void OnRoundEnded(int peak) override;

private:
    void DoSearch();
    // Broadcast on, a large receive queue and a local port; false (and the
    // search failed) when the socket cannot serve.
    bool PrepareSocket(int fd, bool haveRequest);
    // The passes, each a round with its own receiving thread; true when a
    // request went out at least once.
    bool RunPasses(int fd, const uint8_t* request, int length);
    // Whether another pass starts (turning a pending cancel into Cancelled).
    bool BeginPass();
    // One pass's request to the destination and the subnet broadcasts;
    // false (and the search failed) when the destination refused it.
    bool SendRequest(int fd, const uint8_t* request, int length);
    // The final state, from how the passes went.
    void ConcludeSearch(bool ready, bool requestSent);
    // Whether a queued identification may still start: the search is
    // running, not cancelled and within its time limit.
    bool IdentificationMayStart();
    void SetFailedUnlessCancelling();
    // True (and the search failed, unless cancelling) once the search has
    // run for m_nSearchLimitMs.
    bool LimitReached();

    mutable std::mutex m_lock;
    SearchState m_nState = Idle;
    bool m_bActive = false;
    UdpSocket m_socket;
    int32_t m_nPassCount = 0;
    int32_t m_nRecvFailures = 0;
    int32_t m_nPeakIdentifications = 0;
    // A pass's answers: one identified a device; non-answers since.
    std::atomic<bool> m_bPassIdentified {false};
    std::chrono::steady_clock::time_point m_quietSince;
    std::chrono::steady_clock::time_point m_searchStart;
    bool m_bLimitReached = false;
    SendFailure m_sendFailure;
    std::unique_ptr<DeviceSearchFunc> m_pCallback;
};

// The search's socket, created (and given its local port when one is set)
// on first use; -1 when that fails.
int OpenSocket(DeviceSearchOperation& search);
