#pragma once
// The send and receive loop of every device search, whatever its targets.
// A search runs in rounds: in each, a receiving thread takes the datagrams
// from the search's socket while the calling thread sends the round's
// requests; every answer is identified on a thread of the round's
// identification pool while receiving goes on, and the round ends when its
// search says so and the receiving thread has ended. Every search sends the
// same request, takes only SNMP responses as answers and identifies their
// senders alike (IdentifySender); where it sends, which answers it takes,
// when an identification may start and when a round is over belong to the
// search (the broadcast or a range), through the hooks below.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/DeviceSearchObserver.h"

class IdentificationPool;

// How a search ended; the numbers are the ones the log and the JSON show.
enum class SearchResult : int {
    Finished = 0,  // devices may or may not have been found
    Failed = 1,
    Cancelled = 2,
    NotStarted = 100,  // a search was already running, or none could start
};

// The request of every search: SNMPv1 GetRequest, request-id 2, one
// binding of the product-name object with a NULL value, for the given
// community.
std::vector<uint8_t> BuildSnmpGetRequest(const std::string& community);
// Whether the bytes are an SNMP message (v1 or v2c) carrying a response
// PDU: the only datagram that answers the request.
bool IsSnmpResponse(const uint8_t* datagram, int length);

// A request that a search could not send: the system's error number and
// the address it was for.
struct SendFailure {
    int error = 0;         // errno; 0: nothing failed
    uint32_t address = 0;  // host byte order
    explicit operator bool() const { return error != 0; }
};

// The failure in words, for people and the JSON: "cannot send to
// 255.255.255.255: network is unreachable". Always English.
std::string SendFailureText(const SendFailure& failure);

class SearchLoop {
public:
    virtual ~SearchLoop() = default;

    // Settings of a search; set them before it starts.
    int32_t m_nDestPort = 161;
    // Answers identified at the same time. A sender that answers no lookup
    // costs about 6 s (OSTRA, then SNMP); 32 at once take 300 forged
    // senders in about a minute, for 32 threads and at most 32 lookup
    // sockets. 1 identifies one answer at a time.
    int32_t m_nMaxIdentifications = 32;
    int32_t m_nRecvBufferSize = 1024;
    int32_t m_nKernelRecvBuffer = 4 * 1024 * 1024;  // asked of the system
    // Limit of each HTTP request that identifying an answering device makes.
    uint32_t m_nIdentifyHttpLimitMs = 10000;

    // Identifies an answering address: its record, or none when it gave no
    // product name. Empty: OSTRA, then SNMP, then the installer service's
    // versions (CPrinterInfo). Tests script it.
    std::function<std::optional<DeviceRecord>(Ipv4Address)> m_identify;
    // Takes every identification's outcome, on the identification's thread,
    // several at once; empty: the outcomes go nowhere.
    std::function<void(const DeviceIdentification&)> m_record;

protected:
    // One round on fd: starts the receiving thread, runs send(receiverId)
    // on the calling thread (receiverId is the number the log writes in its
    // thread column), and returns once the receiving thread has ended.
    // False, with errno, when no thread could start (nothing was sent).
    bool RunRound(int fd, const std::function<void(unsigned long receiverId)>& send);

    // The hooks, on the receiving thread unless said otherwise.
    // Before the round receives; false: the round ends at once.
    virtual bool BeginReceiving() { return true; }
    // No receive buffer could be had: the round ends at once.
    virtual void OnNoBuffer() {}
    // Whether to receive again; pool tells whether identifications wait
    // or run.
    virtual bool RoundGoesOn(const IdentificationPool& pool) = 0;
    // The longest one receive waits for a datagram, in milliseconds; -1
    // without a limit.
    virtual int ReceiveWaitMs() = 0;
    // Whether the search still runs (looked at after every receive).
    virtual bool StillReceiving() = 0;
    // No datagram came within the wait, or the receive failed.
    virtual void OnNoDatagram(int error) { (void)error; }
    // A datagram from source (host byte order): true when it is an answer
    // to identify.
    virtual bool TakeAnswer(const uint8_t* datagram, int length, uint32_t source) = 0;
    // A datagram that is no answer.
    virtual void OnOtherDatagram() {}
    // Between two receives.
    virtual void AfterReceive() {}
    // On an identification thread: identifies the sender of an answer
    // (through IdentifySender).
    virtual void IdentifyAnswer(Ipv4Address sender) = 0;
    // Receiving has stopped; queued identifications are dropped after this.
    virtual void EndReceiving(IdentificationPool& pool) { (void)pool; }
    // The round's identifications have ended; peak ran at the same time.
    virtual void OnRoundEnded(int peak) { (void)peak; }

    // Identifies sender and hands the outcome to m_record; true when a
    // device was identified. A sender that a cancelled lookup left
    // unidentified is not handed on.
    bool IdentifySender(Ipv4Address sender);

    // Answers waiting for an identification thread at most; beyond, the
    // next ones wait in the socket, and the loop looks at RoundGoesOn at
    // least every m_roomWait.
    std::size_t m_nMaxQueuedAnswers = std::numeric_limits<std::size_t>::max();
    std::chrono::milliseconds m_roomWait {1000};
    // With a comment, the receive buffer comes from AllocMemWithComment.
    const char16_t* m_recvBufferComment = nullptr;

private:
    void ReceiveRound(int fd);
    void Receive(int fd, uint8_t* buffer, std::size_t capacity, IdentificationPool& pool);
};

// Starts body on a new thread and hands back the thread's kernel id, the
// number the log writes in its thread column. Throws std::system_error when
// no thread can be made.
std::thread StartLoggedThread(std::function<void()> body, unsigned long& kernelId);
