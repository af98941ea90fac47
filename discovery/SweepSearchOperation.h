#pragma once
// A unicast sweep of address ranges: the broadcast search's GetRequest sent
// to every address of the targets, paced at m_nRate datagrams per second,
// in a spread order (ProbeOrder),
// in one round of the search loop (SearchLoop), whose receiving thread
// collects the answers on the same socket. Only an
// SNMP GetResponse from an address that was sent to counts; each answering
// address is identified once, by a bounded pool of identifications that
// runs while the sweep goes on. m_nRetries further passes go to the
// addresses still silent; answers are taken until m_nAnswerWindowMs after
// the last send of the last pass, whatever else arrives meanwhile. What the
// sweep keeps grows with the answers: of the addresses it holds two bits
// each (sent to, answered).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/SearchLoop.h"
#include "discovery/SweepPacer.h"
#include "discovery/SweepTargets.h"

class IdentificationPool;

// A snapshot of a sweep under way, for progress displays.
struct SweepCounters {
    uint64_t total = 0;        // addresses of the sweep
    int pass = 0;              // the pass sending now (1 = first), 0 before
    int passes = 0;            // 1 + retries
    uint64_t passTotal = 0;    // addresses this pass sends to
    uint64_t passProbed = 0;   // of them, done
    uint64_t sent = 0;         // datagrams sent, all passes
    uint64_t answers = 0;      // addresses that answered
    uint64_t identified = 0;   // of them, identifications ended
    uint64_t unreachable = 0;  // addresses a local route or rule refused
    uint64_t refusals = 0;     // sends refused for want of buffer (retried)
    uint32_t rate = 0;         // the pace now, datagrams per second
    bool sending = false;      // passes still under way
    std::chrono::milliseconds elapsed {0};
    // Until the answer window closes (identifications may run longer).
    std::chrono::milliseconds left {0};
};

class SweepSearchOperation : public SearchLoop {
public:
    using Clock = std::chrono::steady_clock;
    // Sends one datagram; -1 with errno on failure, as sendto.
    using SendFunction =
        std::function<ssize_t(int fd, const uint8_t* data, std::size_t length, uint32_t address, uint16_t port)>;

    // The fastest pace a sweep may be given.
    static constexpr uint32_t kMaxRate = 100000;
    static constexpr uint32_t kDefaultRate = 2000;

    explicit SweepSearchOperation(SweepTargets targets);
    virtual ~SweepSearchOperation();
    SweepSearchOperation(const SweepSearchOperation&) = delete;
    SweepSearchOperation& operator=(const SweepSearchOperation&) = delete;

    // Blocks until the sweep and its identifications have ended; once per
    // object (NotStarted afterwards).
    SearchResult StartSearch();
    // Any thread, at any time: sending stops at once, lookups under way
    // give up, queued identifications never start; the sweep ends as
    // Cancelled with what was identified so far.
    void CancelSearch();
    SweepCounters Counters() const;
    // The sweep's latest refused send, which is why a failed sweep failed
    // when its sends did; none when no send was refused.
    SendFailure LastSendFailure() const;

    // Settings; set them before StartSearch.
    uint32_t m_nRate = kDefaultRate;  // 1 to kMaxRate
    int32_t m_nRetries = 1;           // passes after the first
    int32_t m_nAnswerWindowMs = 1000;
    // Tries of one datagram that the system refuses for want of buffer.
    int32_t m_nMaxSendTries = 20;
    // Other send failures in a row that end the sweep as failed.
    int32_t m_nMaxFailuresInRow = 64;
    // The identifications still running this long after the answer window
    // closed are given up.
    int32_t m_nIdentifyLimitMs = 10 * 60 * 1000;
    // The probe order's seed (ProbeOrder); empty: a new one, logged.
    std::optional<uint64_t> m_seed;
    SendFunction m_send;            // empty: SendDatagramNoWait
    SweepPacer::NowFunction m_now;  // the pacing clock; empty: steady_clock

protected:
    // The receiving side of the sweep (SearchLoop's hooks).
    bool RoundGoesOn(const IdentificationPool& pool) override;
    int ReceiveWaitMs() override;
    bool StillReceiving() override;
    bool TakeAnswer(const uint8_t* datagram, int length, uint32_t source) override;
    void IdentifyAnswer(Ipv4Address sender) override;
    void EndReceiving(IdentificationPool& pool) override;

private:
    class Bits;
    enum class SendOutcome { Sent, Skipped, Stop };

    SearchResult Sweep();
    void SendPasses(int fd, const std::vector<uint8_t>& request, uint64_t seed);
    SendOutcome SendOne(int fd, const std::vector<uint8_t>& request, uint64_t index, SweepPacer& pacer);
    bool AnswerWindowClosed(Clock::time_point now) const;

    const SweepTargets m_targets;
    std::unique_ptr<Bits> m_probed;
    std::unique_ptr<Bits> m_answered;
    std::unique_ptr<Bits> m_unreachable;  // sending thread only
    std::atomic<bool> m_bCancel {false};
    // Lookups under way give up (a cancel, or identifications over time).
    std::atomic<bool> m_bStopLookups {false};

    mutable std::mutex m_lock;  // guards the members below
    bool m_bStarted = false;
    bool m_bSendDone = false;
    bool m_bFailed = false;
    Clock::time_point m_start;
    Clock::time_point m_windowEnd;
    SweepCounters m_counters;
    int32_t m_nFailuresInRow = 0;
    SendFailure m_sendFailure;  // the latest refused send
};
