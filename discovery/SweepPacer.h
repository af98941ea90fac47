#pragma once
// The pace of a sweep: datagram n is due 1/rate seconds after datagram
// n - 1. Waits go through SleepMilliseconds in steps of whole milliseconds;
// at rates above 1000/s the datagrams that fell due during a step leave
// back to back, so the average holds while no step is shorter than 1 ms. A
// send refused for want of buffer space halves the pace; it climbs back by
// a quarter after each tenth of a second of sends without refusal.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class SweepPacer {
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = std::function<Clock::time_point()>;

    // The slowest pace a refusal can bring it to (datagrams per second).
    static constexpr uint32_t kMinRate = 50;
    // The longest a refused send waits before it is tried again.
    static constexpr uint32_t kMaxBackoffMs = 200;

    // rate: datagrams per second, at least 1. now: the clock (tests), or
    // steady_clock when empty.
    explicit SweepPacer(uint32_t rate, NowFunction now = nullptr);

    // Waits until the next datagram is due; false (at once, or within 100
    // ms of a wait) when stop is set.
    bool WaitForTurn(const std::atomic<bool>& stop);
    // A datagram left.
    void Sent();
    // The send was refused for want of buffer space (ENOBUFS, EAGAIN):
    // halves the pace and waits before the same datagram is tried again.
    void Refused(const std::atomic<bool>& stop);

    // The pace now, in datagrams per second.
    uint32_t CurrentRate() const { return m_nRate; }
    uint32_t TargetRate() const { return m_nTarget; }

private:
    Clock::time_point Now() const;
    Clock::duration Interval() const;

    NowFunction m_now;
    uint32_t m_nTarget;
    uint32_t m_nRate;
    Clock::time_point m_next;
    bool m_bStarted = false;
    uint32_t m_nRefusalsInRow = 0;
    uint64_t m_nSentSinceChange = 0;
};
