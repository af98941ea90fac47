#pragma once
// The broadcast search: the SNMP GetRequest broadcast to UDP 161 in passes,
// each a round of the search loop (SearchLoop) whose receiving thread takes
// every SNMP response, once per sender and pass, as an answer until the
// network has been silent for a while. The answers of a pass are
// identified at once, up to m_nMaxIdentifications of them, each on a thread
// of the pass's identification pool, while the receiving thread goes on
// receiving: a burst of answers from senders that never answer the lookups
// costs a few lookup times, not one lookup time per sender. A pass ends
// when the network has been silent and its identifications have finished;
// the search ends after the first pass that identified a device, or after
// its passes. One object per search.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "discovery/SearchLoop.h"
#include "platform/UdpSocket.h"

class BroadcastSearch : public SearchLoop {
public:
    BroadcastSearch();
    ~BroadcastSearch() override;
    BroadcastSearch(const BroadcastSearch&) = delete;
    BroadcastSearch& operator=(const BroadcastSearch&) = delete;

    // Blocks until the search has ended; once per object (NotStarted
    // afterwards, and when its thread cannot start).
    SearchResult StartSearch();
    // Any thread, at any time: the search ends within about one receive
    // time-out, or once the identifications in progress have returned
    // (queued ones never start); before it starts, it ends at once as
    // Cancelled, with no thread, socket or datagram.
    void CancelSearch();

    // Settings of a search; set them before StartSearch.
    int32_t m_nMaxPasses = 3;
    int32_t m_nMaxRecvFailures = 5;
    int32_t m_nPassPauseMs = 0;
    int32_t m_nRecvPauseMs = 0;
    int32_t m_nRecvTimeoutMs = 1000;
    int32_t m_nLocalPort = -1;                 // -1: the search picks a free port
    uint32_t m_nDestAddress = IPV4_BROADCAST;  // host byte order
    // Subnet broadcast addresses each pass's request also goes to (host
    // byte order), for routers that forward directed broadcasts.
    std::vector<uint32_t> m_directedBroadcasts;
    // A whole search ends as failed after this long, whatever it receives.
    int32_t m_nSearchLimitMs = 10 * 60 * 1000;

    // The search's counters (progress, tests and diagnostics).
    int32_t PassCount() const;
    // The most identifications that ran at the same time in one pass.
    int32_t PeakIdentifications() const;
    // Why the search's request never went out (the last refused send, or
    // the broadcast option refused); none when it went out once.
    SendFailure LastSendFailure() const;

protected:
    // The receiving side of a pass (SearchLoop's hooks).
    bool BeginReceiving() override;
    void OnNoBuffer() override;
    bool RoundGoesOn(const IdentificationPool& pool) override;
    int ReceiveWaitMs() override;
    bool StillReceiving() override;
    void OnNoDatagram(int error) override;
    bool TakeAnswer(const uint8_t* datagram, int length, uint32_t source) override;
    void OnOtherDatagram() override;
    void AfterReceive() override;
    void IdentifyAnswer(Ipv4Address sender) override;
    void OnRoundEnded(int peak) override;

private:
    // How the pass under way stands: still open, ended after identifying a
    // device, or ended otherwise (silence, a failure, the time limit).
    enum class Pass { Open, Identified, Failed };

    void Search();
    // The socket, with broadcast on, a large receive queue and a local
    // port; false (and the search failed) when it cannot serve.
    bool PrepareSocket(bool haveRequest);
    // The passes, each a round with its own receiving thread; true when a
    // request went out at least once.
    bool RunPasses(const uint8_t* request, int length);
    // Whether another pass starts.
    bool BeginPass();
    // One pass's request to the destination and the subnet broadcasts;
    // false (and the pass failed) when the destination refused it.
    bool SendRequest(const uint8_t* request, int length);
    // How the search ended, from how its passes went.
    SearchResult Conclude(bool ready, bool requestSent);
    void FailPass();
    // True (and the pass failed) once the search has run for
    // m_nSearchLimitMs.
    bool LimitReached();

    std::atomic<bool> m_bCancel {false};
    // A pass's answers: one identified a device.
    std::atomic<bool> m_bPassIdentified {false};
    // Receiving thread only.
    std::set<uint32_t> m_passSenders;
    std::chrono::steady_clock::time_point m_quietSince;

    mutable std::mutex m_lock;  // guards the members below
    bool m_bStarted = false;
    Pass m_pass = Pass::Open;
    UdpSocket m_socket;
    int32_t m_nPassCount = 0;
    int32_t m_nRecvFailures = 0;
    int32_t m_nPeakIdentifications = 0;
    std::chrono::steady_clock::time_point m_searchStart;
    bool m_bLimitReached = false;
    SendFailure m_sendFailure;
    SearchResult m_result = SearchResult::Failed;
};
