#pragma once
// The time a run still needs, from the units (bytes, addresses) it still has
// to do and the overall rate of the last few seconds. A rate taken over the
// whole run would keep promising "0:02" while every device has stopped
// taking data; this one says that the run is stalled instead.
//
// Pure: the caller passes the time of every observation and question, so
// tests drive it with a clock of their own.
#include <chrono>
#include <cstdint>
#include <deque>

class TimeLeftEstimator {
public:
    using Clock = std::chrono::steady_clock;

    struct Estimate {
        enum class Kind {
            Unknown,  // too early to tell: no progress yet, or too short a span
            Stalled,  // nothing moved within the window
            Left,     // `left` holds the time still needed
        };
        Kind kind = Kind::Unknown;
        std::chrono::seconds left {0};   // Left: the time still needed
        std::chrono::seconds quiet {0};  // Stalled: time since the last progress
    };

    // window: how far back the rate looks; minimumSpan: how much of a run
    // must have passed before a figure is given.
    explicit TimeLeftEstimator(std::chrono::milliseconds window = std::chrono::seconds(5),
                               std::chrono::milliseconds minimumSpan = std::chrono::seconds(2));

    // `done` units are done in all at `now` (the run's total so far; a
    // smaller figure than before is taken as no progress).
    void Record(Clock::time_point now, uint64_t done);
    // The estimate at `now` for `remaining` units still to do.
    Estimate At(Clock::time_point now, uint64_t remaining) const;

private:
    struct Sample {
        Clock::time_point at;
        uint64_t done;
    };
    // Done at time `at`, as the samples kept tell it.
    uint64_t DoneAt(Clock::time_point at) const;

    std::chrono::milliseconds m_window;
    std::chrono::milliseconds m_minimumSpan;
    std::deque<Sample> m_samples;  // ascending times; the first may precede the window
    bool m_bStarted = false;
    bool m_bMoved = false;
    Clock::time_point m_firstRecord;
    Clock::time_point m_lastProgress;
    uint64_t m_done = 0;
};
