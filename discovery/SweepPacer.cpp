#include "discovery/SweepPacer.h"

#include <algorithm>

#include "platform/Sleep.h"

namespace {

// A pause longer than this is taken in steps, so that a stop is seen soon.
constexpr uint32_t kStepMs = 100;
// After a stall (a slow step, a refusal) no more than this much of the
// schedule is made up at once.
constexpr auto kCatchUp = std::chrono::milliseconds(5);

// Sleeps ms, in steps; false when stop was set.
bool Pause(uint32_t ms, const std::atomic<bool>& stop)
{
    while (ms > 0) {
        if (stop)
            return false;
        const uint32_t step = std::min(ms, kStepMs);
        SleepMilliseconds(step);
        ms -= step;
    }
    return !stop;
}

}  // namespace

SweepPacer::SweepPacer(uint32_t rate, NowFunction now)
    : m_now(std::move(now)), m_nTarget(std::max<uint32_t>(rate, 1)), m_nRate(m_nTarget)
{
}

SweepPacer::Clock::time_point SweepPacer::Now() const
{
    return m_now ? m_now() : Clock::now();
}

SweepPacer::Clock::duration SweepPacer::Interval() const
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1000000000ull / m_nRate));
}

bool SweepPacer::WaitForTurn(const std::atomic<bool>& stop)
{
    if (stop)
        return false;
    Clock::time_point now = Now();
    if (!m_bStarted) {
        m_bStarted = true;
        m_next = now;
    }
    m_next = std::max(m_next, now - kCatchUp);
    while (now < m_next) {
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(m_next - now).count();
        // Whole milliseconds, rounded up: never early.
        if (!Pause(static_cast<uint32_t>((wait + 999) / 1000), stop))
            return false;
        now = Now();
    }
    return !stop;
}

void SweepPacer::Sent()
{
    m_next += Interval();
    m_nRefusalsInRow = 0;
    if (m_nRate < m_nTarget && ++m_nSentSinceChange >= std::max<uint32_t>(m_nRate / 10, 1)) {
        m_nRate = std::min(m_nTarget, m_nRate + std::max<uint32_t>(m_nRate / 4, 1));
        m_nSentSinceChange = 0;
    }
}

void SweepPacer::Refused(const std::atomic<bool>& stop)
{
    m_nRate = std::max(std::min(m_nTarget, kMinRate), m_nRate / 2);
    m_nSentSinceChange = 0;
    // 1, 2, 4 ... ms, up to kMaxBackoffMs, while the refusals go on.
    const uint32_t backoff = std::min<uint32_t>(kMaxBackoffMs, 1u << std::min<uint32_t>(m_nRefusalsInRow, 8));
    ++m_nRefusalsInRow;
    Pause(backoff, stop);
    m_next = Now() + Interval();
}
