/*
 * Shows the progress of a sweep on a stream in one of three forms: one line rewritten in place, a
 * plain line at intervals, or nothing. The form is chosen from the progress stream, the result
 * stream and quiet. MakeSweepProgress returns the implementation for a mode. The caller feeds it
 * counters through Update and ends with Finish. SweepProgressLine builds the text that both
 * printing forms share.
 */
#include "cli/SweepProgress.h"

#include <algorithm>

#include "cli/TerminalCheck.h"

namespace {

std::string Clock(std::chrono::milliseconds duration)
{
    // Rounds up to whole seconds: 1 ms shows as 0:01 and 61000 ms as 1:01. An hour or more adds a
    // field, so 3723000 ms shows as 1:02:03.
    const long long seconds = (duration.count() + 999) / 1000;
    const std::string ss = std::to_string(seconds % 60);
    const long long minutes = seconds / 60;
    if (minutes < 60)
        return std::to_string(minutes) + ":" + (ss.size() < 2 ? "0" : "") + ss;
    const std::string mm = std::to_string(minutes % 60);
    return std::to_string(minutes / 60) + ":" + (mm.size() < 2 ? "0" : "") + mm + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

class NoProgress : public SweepProgress {
public:
    void Update(const SweepCounters&) override {}
    void Finish() override {}
};

class TerminalProgress : public SweepProgress {
public:
    explicit TerminalProgress(std::FILE* stream) : m_stream(stream) {}
    void Update(const SweepCounters& counters) override
    {
        // After Finish nothing is drawn, so a late update cannot leave a line behind.
        if (m_bFinished)
            return;
        int rows = 0;
        int columns = 0;
        TerminalSize(m_stream, rows, columns);
        // The carriage return goes back to the line start and ESC [K clears to its end. The text
        // is fitted to the width, so it stays on one row that the next update can overwrite.
        std::fprintf(m_stream, "\r\033[K%s", FitToWidth(SweepProgressLine(counters), columns).c_str());
        std::fflush(m_stream);
        m_bDrawn = true;
    }
    void Finish() override
    {
        // Clears only if a line was drawn, and only once.
        if (m_bDrawn && !m_bFinished)
            std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
        m_bFinished = true;
    }

private:
    std::FILE* m_stream;
    bool m_bDrawn = false;
    bool m_bFinished = false;
};

class PlainProgress : public SweepProgress {
public:
    PlainProgress(std::FILE* stream, std::chrono::milliseconds interval) : m_stream(stream), m_interval(interval) {}
    void Update(const SweepCounters& counters) override
    {
        // Throttled by the sweep's own elapsed time: with a 10 s interval the first line comes at
        // 10 s or later.
        if (m_bFinished || counters.elapsed < m_nextAt)
            return;
        // The next line is due one interval after this update's elapsed time, so a late update
        // also delays the one after it.
        m_nextAt = counters.elapsed + m_interval;
        std::fprintf(m_stream, "%s\n", SweepProgressLine(counters).c_str());
        std::fflush(m_stream);
    }
    void Finish() override { m_bFinished = true; }

private:
    std::FILE* m_stream;
    std::chrono::milliseconds m_interval;
    // The first line after one interval: a short sweep prints none.
    std::chrono::milliseconds m_nextAt {m_interval};
    bool m_bFinished = false;
};

}  // namespace

SweepProgressMode SweepProgressModeFor(std::FILE* stream, bool quiet, std::FILE* resultStream)
{
    switch (ProgressStyleFor(stream, resultStream, quiet)) {
    case ProgressStyle::Off: return SweepProgressMode::Off;
    case ProgressStyle::Live: return SweepProgressMode::Terminal;
    // Every style other than Off and Live prints plain lines.
    default: return SweepProgressMode::PlainLines;
    }
}

std::unique_ptr<SweepProgress> MakeSweepProgress(std::FILE* stream, SweepProgressMode mode,
                                                 std::chrono::milliseconds plainInterval)
{
    switch (mode) {
    case SweepProgressMode::Terminal: return std::make_unique<TerminalProgress>(stream);
    case SweepProgressMode::PlainLines: return std::make_unique<PlainProgress>(stream, plainInterval);
    default: return std::make_unique<NoProgress>();
    }
}

std::string SweepProgressLine(const SweepCounters& c)
{
    std::string line = "Sweep";
    // The pass appears only for multi-pass sweeps; a pass of 0 shows as 1.
    if (c.passes > 1)
        line += " " + std::to_string(std::max(c.pass, 1)) + "/" + std::to_string(c.passes);
    line += ": " + std::to_string(c.passProbed) + "/" + std::to_string(c.passTotal) + " probed, " +
        std::to_string(c.answers) + (c.answers == 1 ? " answer, " : " answers, ") + std::to_string(c.identified) +
        " identified";
    // The rate appears only while probes are being sent.
    if (c.sending)
        line += ", " + std::to_string(c.rate) + "/s";
    return line + ", " + Clock(c.left) + " left";
}
