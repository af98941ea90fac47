#pragma once
// Broadcast search: a sending thread that broadcasts a request in passes
// and, per pass, a receiving thread that hands every answer to HandleReply
// until the network has been silent for a while.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UdpSocket.h"

struct DeviceInfo;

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

class DeviceSearchFunc {
public:
    virtual ~DeviceSearchFunc() = default;
    // info belongs to the search and is released after the call.
    virtual void OnDeviceFound(const DeviceInfo* info) = 0;
    // Finished, Failed or Cancelled.
    virtual void OnSearchCompleted(SearchResult code) = 0;
    // An answer whose sender gave no product name by either protocol.
    virtual void OnDeviceNotIdentified(const std::u16string& address) { (void)address; }
};

class DeviceSearchOperation {
public:
    DeviceSearchOperation();
    virtual ~DeviceSearchOperation();
    DeviceSearchOperation(const DeviceSearchOperation&) = delete;
    DeviceSearchOperation& operator=(const DeviceSearchOperation&) = delete;

    // Blocks until the search has ended; NotStarted when one is already
    // running or its thread cannot start.
    SearchResult StartSearch();
    // Any thread; the search ends within about one receive time-out, or
    // once the identification in progress has returned. Before the first
    // search the request is kept, and that search ends at once as Cancelled.
    // False after a search has ended: no search to take the request.
    bool CancelSearch();
    // Installs the callback for the next search; the search owns it and
    // destroys it when it ends. Refused (false) while a search runs, whose
    // receiving thread may be using the installed one.
    bool SetCallback(std::unique_ptr<DeviceSearchFunc> callback);
    SearchState GetState() const;
    bool IsSearchActive() const;

    // Nonzero when the answer identified a device. address is the sender's
    // dotted IPv4 text.
    virtual int HandleReply(const uint8_t* datagram, const char* address, int length);
    // The request length; with a buffer of at least that capacity, also
    // writes the request (zero-filling the buffer first).
    virtual int BuildRequest(uint8_t* buffer, int capacity);

    // Settings of a search; set them before StartSearch.
    int32_t m_nMaxPasses = 3;
    int32_t m_nMaxRecvFailures = 5;
    int32_t m_nPassPauseMs = 2000;
    int32_t m_nRecvPauseMs = 0;
    int32_t m_nRecvBufferSize = 1024;
    int32_t m_nRecvTimeoutMs = 1000;
    int32_t m_nDestPort = 161;
    int32_t m_nLocalPort = -1;                      // -1: the search picks a free port
    uint32_t m_nDestAddress = IPV4_BROADCAST;       // host byte order
    int32_t m_nKernelRecvBuffer = 4 * 1024 * 1024;  // asked of the system
    // A whole search ends as failed after this long, whatever it receives.
    int32_t m_nSearchLimitMs = 10 * 60 * 1000;

    // The last search's counters (tests and diagnostics).
    int32_t PassCount() const;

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

private:
    struct PendingDatagram {
        std::vector<uint8_t> bytes;
        uint32_t source;
    };

    void DoSearch();
    void DoSearchReceive();
    // One datagram from the queue or the socket; -1 when the receive failed.
    int ReceiveOne(int fd, uint8_t* buffer, int capacity, uint32_t& source);
    void DrainSocket(int fd, int capacity);
    // state is Running? If not, turns a pending cancel into Cancelled.
    bool StillRunning();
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
    std::chrono::steady_clock::time_point m_searchStart;
    bool m_bLimitReached = false;
    std::unique_ptr<DeviceSearchFunc> m_pCallback;
    // Answers already waiting when an identification starts; used only by
    // the receiving thread of the current pass.
    std::deque<PendingDatagram> m_pending;
};

// The search's socket, created (and given its local port when one is set)
// on first use; -1 when that fails.
int OpenSocket(DeviceSearchOperation& search);
