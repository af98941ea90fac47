#pragma once
// Live progress of an install run on standard error.
//
// On a terminal that understands cursor control: one line per running device
// (bytes sent of the total, percent, rate, or "waiting N s" while the device
// has taken no chunk for a while) and an overall line (done, running, queued,
// elapsed, time left), redrawn in place and never taller than the terminal.
// On a dumb terminal or off a terminal: the overall line alone, as a plain
// line at most every few seconds. Result lines go to standard output above
// the block as devices finish.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "protocol/OVDevice.h"

class ProgressDisplay : public InstallProgressObserver {
public:
    using Clock = std::chrono::steady_clock;

    enum class Mode {
        Off,         // nothing but notices and result lines
        PlainLines,  // a status line every interval
        Terminal,    // the block, redrawn in place
    };

    // packageBytes: the size of the package (bytes per device).
    ProgressDisplay(std::FILE* stream, Mode mode, std::size_t devicesTotal, uint64_t packageBytes = 0,
                    std::FILE* resultStream = stdout);
    ~ProgressDisplay() override;

    // The mode for a stream: Terminal when it is a terminal and TERM names
    // one with cursor control, PlainLines otherwise.
    static Mode ModeFor(std::FILE* stream);

    // Starts the ticker that refreshes the block (every second) or writes the
    // plain status line (every interval). Without it nothing redraws by time.
    void StartTicker(std::chrono::milliseconds plainInterval = std::chrono::seconds(10));

    void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) override;
    void OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal) override;
    // A device's outcome is final; resultLine (without line feed, may be
    // empty) goes to the result stream at once.
    void OnDeviceFinished(const std::u16string& address, const std::string& resultLine = "");
    // Prints a line of its own on the progress stream above the block
    // (always, in every mode).
    void Notice(const std::string& line);
    // Erases what was drawn and stops the ticker; later calls draw nothing.
    void Finish();

    // The block a redraw would show at `now` for a terminal of `rows` lines
    // and `columns` columns (0: no limit). Tests.
    std::string Lines(Clock::time_point now, int rows = 0, int columns = 0) const;
    std::string Lines() const { return Lines(Clock::now()); }
    // The plain status line at `now`.
    std::string StatusLine(Clock::time_point now) const;
    void SetStartTimeForTesting(Clock::time_point start) { m_start = start; }

private:
    struct Upload {
        uint64_t bytesDone = 0;
        uint64_t bytesTotal = 0;
        Clock::time_point started;
        Clock::time_point lastChunk;
    };
    void RedrawLocked();
    void EraseLocked(std::string& text);
    std::string LinesLocked(Clock::time_point now, int rows, int columns) const;
    std::string StatusLineLocked(Clock::time_point now) const;
    uint64_t BytesOfChunks(uint64_t chunks, uint64_t chunksTotal) const;
    void Tick(std::chrono::milliseconds plainInterval);
    void TerminalSize(int& rows, int& columns) const;

    std::FILE* m_stream;
    std::FILE* m_resultStream;
    Mode m_mode;
    std::size_t m_devicesTotal;
    uint64_t m_packageBytes;
    std::size_t m_devicesDone = 0;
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
