#pragma once
// Live progress of a run on standard error: an install run, or queries
// over many addresses (identify, status).
//
// When both the progress stream and the result stream are terminals that
// understand cursor control: for an install, one line per uploading device
// (bytes sent of the total, percent, rate, or "waiting N s" while the device
// has taken no chunk for a while), and for every run an overall line (done,
// running, queued, elapsed, time left), redrawn in place and never taller
// than the terminal. Otherwise (a dumb terminal, results into a pipe, a
// FIFO, a socket or a file): the overall line alone, as a plain line at
// most every few seconds, so that nothing drawn in place mixes with the
// result lines on a screen that shows both. Result lines go to the result
// stream above the block as devices finish.
//
// The time left comes from what is still to do and the rate of the last
// few seconds (TimeLeftEstimator); after a cancel it covers only what still
// runs, and devices that will never start are counted as such.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "cli/TimeLeftEstimator.h"
#include "protocol/OVDevice.h"

class ProgressDisplay : public InstallProgressObserver {
public:
    using Clock = std::chrono::steady_clock;

    enum class Mode {
        Off,         // nothing but notices and result lines
        PlainLines,  // a status line every interval
        Terminal,    // the block, redrawn in place
    };

    // Tells how many devices no worker has taken up yet.
    using QueuedProbe = std::function<std::size_t()>;

    // An install run. packageBytes: the size of the package (bytes per
    // device).
    ProgressDisplay(std::FILE* stream, Mode mode, std::size_t devicesTotal, uint64_t packageBytes = 0,
                    std::FILE* resultStream = stdout);
    // Queries over addressesTotal addresses; succeededWord names the ones
    // that answered as wanted ("identified", "answered").
    ProgressDisplay(std::FILE* stream, Mode mode, std::size_t addressesTotal, const std::string& succeededWord);
    ~ProgressDisplay() override;

    // The mode for a progress stream whose run writes its results to
    // resultStream: Terminal when both are terminals and TERM names one with
    // cursor control, PlainLines otherwise.
    static Mode ModeFor(std::FILE* stream, std::FILE* resultStream = stdout);
    // True when fd is a character device that is a terminal (not a pipe,
    // FIFO, socket or file).
    static bool IsTerminal(int fd);

    // Without a probe, every device neither done nor uploading counts as
    // queued. With one, the devices taken up but not yet uploading (being
    // identified, logging in) count as running.
    void SetQueuedProbe(QueuedProbe probe);
    // The run was cancelled: the queued devices will never start. They are
    // no longer counted as queued, nor in the time left.
    void OnCancelled();

    // Starts the ticker that refreshes the block (every second) or writes the
    // plain status line (every interval). Without it nothing redraws by time.
    void StartTicker(std::chrono::milliseconds plainInterval = std::chrono::seconds(10));

    void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) override;
    void OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal) override;
    // A device's outcome is final; resultLine (without line feed, may be
    // empty) goes to the result stream at once.
    void OnDeviceFinished(const std::u16string& address, const std::string& resultLine = "");
    // Queries: one address is done; succeeded counts it as identified (or
    // answered).
    void OnQueryFinished(bool succeeded);
    // Prints a line of its own on the progress stream above the block
    // (always, in every mode).
    void Notice(const std::string& line);
    // Erases what was drawn and stops the ticker; later calls draw nothing.
    void Finish();

    // The block a redraw would show at `now` for a terminal of `rows` lines
    // and `columns` columns (0: no limit). Tests.
    std::string Lines(Clock::time_point now, int rows = 0, int columns = 0) const;
    std::string Lines() const { return Lines(m_clock()); }
    // The plain status line at `now`.
    std::string StatusLine(Clock::time_point now) const;
    void SetStartTimeForTesting(Clock::time_point start) { m_start = start; }
    // Replaces the clock (and restarts the run at its present time).
    void SetClockForTesting(std::function<Clock::time_point()> clock);

private:
    struct Upload {
        uint64_t bytesDone = 0;
        uint64_t bytesTotal = 0;
        Clock::time_point started;
        Clock::time_point lastChunk;
    };
    struct Counts {
        std::size_t running = 0;
        std::size_t queued = 0;
    };
    Counts CountsLocked() const;
    uint64_t SentLocked() const;
    uint64_t RemainingLocked(const Counts& counts) const;
    std::string TimeLeftLocked(Clock::time_point now, const Counts& counts) const;
    void RecordLocked(Clock::time_point now);
    void RedrawLocked();
    void EraseLocked(std::string& text);
    std::string LinesLocked(Clock::time_point now, int rows, int columns) const;
    std::string StatusLineLocked(Clock::time_point now) const;
    uint64_t BytesOfChunks(uint64_t chunks, uint64_t chunksTotal) const;
    void Tick(std::chrono::milliseconds plainInterval);
    void TerminalSize(int& rows, int& columns) const;

    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    std::FILE* m_stream;
    std::FILE* m_resultStream;
    Mode m_mode;
    std::size_t m_devicesTotal;
    uint64_t m_packageBytes;
    bool m_bQueries = false;
    std::string m_succeededWord;
    std::size_t m_succeeded = 0;
    std::size_t m_devicesDone = 0;
    QueuedProbe m_queuedProbe;
    bool m_bCancelled = false;
    TimeLeftEstimator m_estimator;
    uint64_t m_bytesOfFinished = 0;  // bytes sent by devices already done
    int m_drawnLines = 0;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
    std::map<std::u16string, Upload> m_running;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bFinished = false;
    std::thread m_ticker;
};

// "1.5 MiB", "800 KiB", "12 B".
std::string ByteCountText(uint64_t bytes);
// "0:42", "1:02:03".
std::string DurationText(std::chrono::seconds duration);
