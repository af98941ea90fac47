#include "cli/TimeLeftEstimator.h"

#include <algorithm>

namespace {

// Records closer together than this share one sample: chunks of many
// devices arrive far faster than a rate over seconds needs.
constexpr auto kSampleSpacing = std::chrono::milliseconds(100);

}  // namespace

TimeLeftEstimator::TimeLeftEstimator(std::chrono::milliseconds window, std::chrono::milliseconds minimumSpan)
    : m_window(window), m_minimumSpan(minimumSpan)
{
}

void TimeLeftEstimator::Record(Clock::time_point now, uint64_t done)
{
    if (!m_bStarted) {
        m_bStarted = true;
        m_firstRecord = now;
        m_lastProgress = now;
        m_samples.push_back({now, done});
        m_done = done;
        return;
    }
    if (done <= m_done)
        return;
    m_done = done;
    m_bMoved = true;
    m_lastProgress = now;
    if (!m_samples.empty() && now - m_samples.back().at < kSampleSpacing)
        m_samples.back().done = done;
    else
        m_samples.push_back({now, done});
    // Keep one sample at or before the window's start: it says what was
    // done when the window began.
    while (m_samples.size() > 1 && m_samples[1].at <= now - m_window)
        m_samples.pop_front();
}

uint64_t TimeLeftEstimator::DoneAt(Clock::time_point at) const
{
    uint64_t done = m_samples.empty() ? 0 : m_samples.front().done;
    for (const Sample& sample : m_samples) {
        if (sample.at > at)
            break;
        done = sample.done;
    }
    return done;
}

TimeLeftEstimator::Estimate TimeLeftEstimator::At(Clock::time_point now, uint64_t remaining) const
{
    Estimate estimate;
    if (remaining == 0) {
        estimate.kind = Estimate::Kind::Left;
        return estimate;
    }
    // Before anything has moved there is no rate to speak of.
    if (!m_bMoved)
        return estimate;
    if (now - m_lastProgress >= m_window) {
        estimate.kind = Estimate::Kind::Stalled;
        estimate.quiet = std::chrono::duration_cast<std::chrono::seconds>(now - m_lastProgress);
        return estimate;
    }
    const auto span = std::min<Clock::duration>(m_window, now - m_firstRecord);
    if (span < m_minimumSpan)
        return estimate;
    const uint64_t moved = m_done - DoneAt(now - span);
    const double seconds = std::chrono::duration<double>(span).count();
    if (moved == 0 || seconds <= 0.0)
        return estimate;
    const double rate = static_cast<double>(moved) / seconds;
    estimate.kind = Estimate::Kind::Left;
    estimate.left = std::chrono::seconds(static_cast<long long>(static_cast<double>(remaining) / rate + 0.5));
    return estimate;
}
