/*
 * Shows the progress of an install run or a query run: one line per uploading device, plus an
 * overall line with counts, elapsed time and an estimate of the time left. Event methods update
 * shared state under m_lock and then redraw; every *Locked helper expects that lock to be held. In
 * Terminal mode the block is erased with escape codes and redrawn in place. A ticker thread from
 * StartTicker redraws it each second, or in PlainLines mode prints a status line each
 * plainInterval. Finish erases the block and stops the ticker. The estimator counts bytes sent for
 * installs and addresses done for queries.
 */
#include "cli/ProgressDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <vector>


#include "cli/TerminalCheck.h"
#include "jobs/TargetAddresses.h"
#include "platform/CodePage.h"

namespace {

// A device that has taken no chunk for this long shows "waiting N s".
constexpr auto kWaitingAfter = std::chrono::seconds(3);
// The span of the rate behind the time left. An identification can take
// several seconds while others finish, so queries look further back.
constexpr auto kInstallRateWindow = std::chrono::seconds(5);
constexpr auto kQueryRateWindow = std::chrono::seconds(15);

// Integer percent, truncated: 512 of 2048 gives "25%". A zero total shows "0%" instead of dividing
// by zero.
std::string Percent(uint64_t done, uint64_t total)
{
    if (total == 0)
        return "0%";
    return std::to_string(done * 100 / total) + "%";
}

}  // namespace

// Uses binary units. KiB and B are whole numbers, while larger units keep one decimal: 1536 gives
// "1 KiB" and 1572864 gives "1.5 MiB".
std::string ByteCountText(uint64_t bytes)
{
    char buffer[32];
    if (bytes >= 1024ull * 1024 * 1024)
        std::snprintf(buffer, sizeof buffer, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
    else if (bytes >= 1024ull * 1024)
        std::snprintf(buffer, sizeof buffer, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024));
    else if (bytes >= 1024)
        std::snprintf(buffer, sizeof buffer, "%llu KiB", static_cast<unsigned long long>(bytes / 1024));
    else
        std::snprintf(buffer, sizeof buffer, "%llu B", static_cast<unsigned long long>(bytes));
    return buffer;
}

// A negative duration shows as 0:00. For example, 65 s gives "1:05" and 3725 s gives "1:02:05".
std::string DurationText(std::chrono::seconds duration)
{
    long long s = duration.count() < 0 ? 0 : duration.count();
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    return buffer;
}

ProgressDisplay::ProgressDisplay(std::FILE* stream, Mode mode, std::size_t devicesTotal, uint64_t packageBytes,
                                 std::FILE* resultStream)
    : m_stream(stream), m_resultStream(resultStream), m_mode(mode), m_devicesTotal(devicesTotal),
      m_packageBytes(packageBytes), m_estimator(kInstallRateWindow), m_start(Clock::now())
{
}

// Query mode has no upload-started event, so the rate clock starts here.
ProgressDisplay::ProgressDisplay(std::FILE* stream, Mode mode, std::size_t addressesTotal,
                                 const std::string& succeededWord)
    : m_stream(stream), m_resultStream(nullptr), m_mode(mode), m_devicesTotal(addressesTotal), m_packageBytes(0),
      m_bQueries(true), m_succeededWord(succeededWord), m_estimator(kQueryRateWindow), m_start(Clock::now())
{
    m_estimator.Record(m_start, 0);
}

ProgressDisplay::~ProgressDisplay()
{
    Finish();
}

bool ProgressDisplay::IsTerminal(int fd)
{
    return IsTerminalFd(fd);
}

ProgressDisplay::Mode ProgressDisplay::ModeFor(std::FILE* stream, std::FILE* resultStream)
{
    return ProgressStyleFor(stream, resultStream) == ProgressStyle::Live ? Mode::Terminal : Mode::PlainLines;
}

// Restarts the start time and the estimator on the new clock, so samples from the old clock never
// mix with the new one.
void ProgressDisplay::SetClockForTesting(std::function<Clock::time_point()> clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = std::move(clock);
    m_start = m_clock();
    m_estimator = TimeLeftEstimator(m_bQueries ? kQueryRateWindow : kInstallRateWindow);
    if (m_bQueries)
        m_estimator.Record(m_start, 0);
}

void ProgressDisplay::SetQueuedProbe(QueuedProbe probe)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queuedProbe = std::move(probe);
}

void ProgressDisplay::OnCancelled()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bCancelled = true;
    RedrawLocked();
}

void ProgressDisplay::StartTicker(std::chrono::milliseconds plainInterval)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode == Mode::Off || m_ticker.joinable() || m_bFinished)
        return;
    m_ticker = std::thread(&ProgressDisplay::Tick, this, plainInterval);
}

void ProgressDisplay::Tick(std::chrono::milliseconds plainInterval)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto step = m_mode == Mode::Terminal ? std::chrono::milliseconds(1000) : plainInterval;
    while (!m_bFinished) {
        // The predicate ends the wait early once Finish sets m_bFinished. A plain timeout falls
        // through to a draw instead.
        if (m_wake.wait_for(lock, step, [this] { return m_bFinished; }))
            break;
        if (m_mode == Mode::Terminal) {
            RedrawLocked();
        } else if (m_mode == Mode::PlainLines) {
            const std::string line = StatusLineLocked(m_clock()) + "\n";
            std::fwrite(line.data(), 1, line.size(), m_stream);
            std::fflush(m_stream);
        }
    }
}

// With a known package size, the final chunk reports exactly that size and earlier counts are
// capped at it. This matters because chunks * INSTALL_CHUNK_BYTES can exceed the package when the
// last chunk is short.
uint64_t ProgressDisplay::BytesOfChunks(uint64_t chunks, uint64_t chunksTotal) const
{
    if (m_packageBytes == 0)
        return chunks * INSTALL_CHUNK_BYTES;
    if (chunks >= chunksTotal)
        return m_packageBytes;
    const uint64_t bytes = chunks * INSTALL_CHUNK_BYTES;
    return bytes < m_packageBytes ? bytes : m_packageBytes;
}

void ProgressDisplay::OnUploadStarted(const std::u16string& address, uint64_t chunksTotal)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = m_clock();
    if (m_running.empty() && m_devicesDone == 0 && m_bytesOfFinished == 0)
        m_estimator.Record(now, 0);  // the first upload starts the clock of the rate
    Upload upload;
    upload.bytesTotal = m_packageBytes ? m_packageBytes : chunksTotal * INSTALL_CHUNK_BYTES;
    upload.started = now;
    upload.lastChunk = now;
    m_running[address] = upload;
    RedrawLocked();
}

void ProgressDisplay::OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // operator[] creates an entry if the start event was missed. The zero bytesTotal then sets the
    // entry up from this first chunk.
    Upload& upload = m_running[address];
    const auto now = m_clock();
    if (upload.bytesTotal == 0) {
        upload.bytesTotal = m_packageBytes ? m_packageBytes : chunksTotal * INSTALL_CHUNK_BYTES;
        upload.started = now;
    }
    upload.bytesDone = BytesOfChunks(chunksDone, chunksTotal);
    upload.lastChunk = now;
    RecordLocked(now);
    // Chunks come fast; a redraw every 100 ms is enough for the eye.
    if (now - m_lastDraw >= std::chrono::milliseconds(100))
        RedrawLocked();
}

void ProgressDisplay::RecordLocked(Clock::time_point now)
{
    // Uses the same unit as RemainingLocked: addresses done for queries, total bytes sent for
    // installs.
    m_estimator.Record(now, m_bQueries ? m_devicesDone : SentLocked());
}

void ProgressDisplay::OnQueryFinished(bool succeeded)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_devicesDone;
    if (succeeded)
        ++m_succeeded;
    // Redraws are limited to one every 100 ms, except for the last answer, so the display always
    // ends on the full count.
    RecordLocked(m_clock());
    // Answers can come in bursts; a redraw every 100 ms is enough.
    if (m_clock() - m_lastDraw >= std::chrono::milliseconds(100) || m_devicesDone == m_devicesTotal)
        RedrawLocked();
}

void ProgressDisplay::OnDeviceFinished(const std::u16string& address, const std::string& resultLine)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_running.find(address);
    if (it != m_running.end()) {
        // A finished upload's bytes move to m_bytesOfFinished, so SentLocked does not drop when
        // the device leaves m_running.
        m_bytesOfFinished += it->second.bytesDone;
        m_running.erase(it);
    }
    ++m_devicesDone;
    if (!resultLine.empty()) {
        // The block is erased first so the result line scrolls above it. RedrawLocked then draws
        // the block again underneath.
        std::string erase;
        EraseLocked(erase);
        if (!erase.empty()) {
            std::fwrite(erase.data(), 1, erase.size(), m_stream);
            std::fflush(m_stream);
        }
        const std::string line = resultLine + "\n";
        std::fwrite(line.data(), 1, line.size(), m_resultStream);
        std::fflush(m_resultStream);
    }
    RedrawLocked();
}

void ProgressDisplay::Notice(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    EraseLocked(text);
    text += line + "\n";
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
    RedrawLocked();
}

// Erases the block and sets the flag under the lock, but joins outside it, because the ticker
// needs the lock to see m_bFinished. Joining is skipped when this runs on the ticker thread
// itself. A second call, as from the destructor, finds nothing drawn and no joinable thread.
void ProgressDisplay::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::string text;
        EraseLocked(text);
        if (!text.empty()) {
            std::fwrite(text.data(), 1, text.size(), m_stream);
            std::fflush(m_stream);
        }
        m_bFinished = true;
    }
    m_wake.notify_all();
    if (m_ticker.joinable() && m_ticker.get_id() != std::this_thread::get_id())
        m_ticker.join();
}

std::string ProgressDisplay::Lines(Clock::time_point now, int rows, int columns) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return LinesLocked(now, rows, columns);
}

std::string ProgressDisplay::StatusLine(Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return StatusLineLocked(now);
}

ProgressDisplay::Counts ProgressDisplay::CountsLocked() const
{
    Counts counts;
    // Example: with 10 devices and 3 done, open is 7. With 2 entries in m_running and a probe
    // reporting 4 queued, the result is queued 4 and running 3. Without a probe it is running 2
    // and queued 5.
    const std::size_t open = m_devicesTotal > m_devicesDone ? m_devicesTotal - m_devicesDone : 0;
    const std::size_t uploading = std::min(m_running.size(), open);
    if (m_queuedProbe) {
        // Every device taken up counts as running, uploading or not.
        counts.queued = std::min(m_queuedProbe(), open - uploading);
        counts.running = open - counts.queued;
    } else {
        counts.running = uploading;
        counts.queued = open - uploading;
    }
    return counts;
}

uint64_t ProgressDisplay::SentLocked() const
{
    uint64_t sent = m_bytesOfFinished;
    for (const auto& entry : m_running)
        sent += entry.second.bytesDone;
    return sent;
}

uint64_t ProgressDisplay::RemainingLocked(const Counts& counts) const
{
    // Devices that will never start add nothing.
    const std::size_t queued = m_bCancelled ? 0 : counts.queued;
    if (m_bQueries)
        return counts.running + queued;
    uint64_t left = 0;
    for (const auto& entry : m_running) {
        const Upload& upload = entry.second;
        left += upload.bytesTotal > upload.bytesDone ? upload.bytesTotal - upload.bytesDone : 0;
    }
    // Running but not uploading yet: the whole package is still to go.
    const std::size_t notUploading = counts.running > m_running.size() ? counts.running - m_running.size() : 0;
    // Example: 3 running, 2 of them uploading, and 4 queued with package P. The result is the two
    // partial remainders plus 5 * P.
    return left + (notUploading + queued) * m_packageBytes;
}

std::string ProgressDisplay::TimeLeftLocked(Clock::time_point now, const Counts& counts) const
{
    // No estimate is shown once all devices are done. None is shown for an install with an unknown
    // package size either, since the bytes still to go cannot be counted.
    if (m_devicesDone >= m_devicesTotal || (!m_bQueries && m_packageBytes == 0))
        return "";
    const TimeLeftEstimator::Estimate estimate = m_estimator.At(now, RemainingLocked(counts));
    switch (estimate.kind) {
    case TimeLeftEstimator::Estimate::Kind::Stalled:
        return ", stalled: " + std::string(m_bQueries ? "no answer" : "nothing sent") + " for " +
            DurationText(estimate.quiet);
    case TimeLeftEstimator::Estimate::Kind::Left:
        return counts.running + (m_bCancelled ? 0 : counts.queued) == 0
            ? ""
            : ", about " + DurationText(estimate.left) + " left";
    default: return "";
    }
}

std::string ProgressDisplay::StatusLineLocked(Clock::time_point now) const
{
    const Counts counts = CountsLocked();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_start);
    // Reads, for example, "3 of 10 devices done, 3 running, 4 queued; 1:05 elapsed, about 2:10
    // left". Queries also name the successes and leave out a zero queue.
    std::string line = std::to_string(m_devicesDone) + " of " + std::to_string(m_devicesTotal) +
        (m_bQueries ? " addresses done, " + std::to_string(m_succeeded) + " " + m_succeededWord + ", "
                    : std::string(" devices done, ")) +
        std::to_string(counts.running) + " running";
    if (!m_bQueries || counts.queued > 0)
        line += ", " + std::to_string(counts.queued) + (m_bCancelled ? " not starting" : " queued");
    return line + "; " + DurationText(elapsed) + " elapsed" + TimeLeftLocked(now, counts);
}

std::string ProgressDisplay::LinesLocked(Clock::time_point now, int rows, int columns) const
{
    std::vector<std::string> deviceLines;
    std::vector<std::pair<std::u16string, const Upload*>> ordered;
    for (const auto& [address, upload] : m_running)
        ordered.emplace_back(address, &upload);
    // Sorting by AddressLess16 keeps the lines in a fixed order between redraws, whatever order
    // m_running holds them in.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return AddressLess16(a.first, b.first); });
    for (const auto& [address, upload] : ordered) {
        std::string line = "  " + Utf16ToUtf8(address) + "  " + ByteCountText(upload->bytesDone) + " of " +
            ByteCountText(upload->bytesTotal) + "  " + Percent(upload->bytesDone, upload->bytesTotal);
        const auto quiet = now - upload->lastChunk;
        // After 3 s without a chunk, a device shows how long it has been quiet instead of its
        // rate. A finished upload is never shown as waiting.
        if (quiet >= kWaitingAfter && upload->bytesDone < upload->bytesTotal) {
            line +=
                "  waiting " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()) + " s";
        } else {
            const double seconds = std::chrono::duration<double>(upload->lastChunk - upload->started).count();
            if (seconds > 0.2 && upload->bytesDone > 0)
                line += "  " + ByteCountText(static_cast<uint64_t>(static_cast<double>(upload->bytesDone) / seconds)) +
                    "/s";
        }
        deviceLines.push_back(line);
    }
    // Never taller than the terminal: the overall line, the devices that
    // fit, and a count of the rest.
    if (rows > 0) {
        // Example: 10 rows give room 8. Then 12 device lines become 7 shown lines plus "... and 5
        // more running", and with the status line that makes 9 lines. With rows 2 or fewer, no
        // device line is shown. With rows 0 or less, nothing is cut.
        const std::size_t room = rows > 2 ? static_cast<std::size_t>(rows - 2) : 0;
        if (deviceLines.size() > room) {
            const std::size_t shown = room > 0 ? room - 1 : 0;
            const std::size_t rest = deviceLines.size() - shown;
            deviceLines.resize(shown);
            if (room > 0)
                deviceLines.push_back("  ... and " + std::to_string(rest) + " more running");
        }
    }
    std::string text;
    for (const std::string& line : deviceLines)
        text += FitToWidth(line, columns) + "\n";
    text += FitToWidth(StatusLineLocked(now), columns) + "\n";
    return text;
}

void ProgressDisplay::TerminalSize(int& rows, int& columns) const
{
    ::TerminalSize(m_stream, rows, columns);
}

void ProgressDisplay::EraseLocked(std::string& text)
{
    // ESC[nF moves the cursor to the start of the line n lines up, and ESC[J clears to the end of
    // the screen, wiping the last block. The count resets in every mode.
    if (m_mode == Mode::Terminal && m_drawnLines > 0)
        text += "\x1b[" + std::to_string(m_drawnLines) + "F\x1b[J";
    m_drawnLines = 0;
}

void ProgressDisplay::RedrawLocked()
{
    // Only Terminal mode draws the block, and never after Finish, so nothing reappears below the
    // final output.
    if (m_mode != Mode::Terminal || m_bFinished)
        return;
    std::string text;
    EraseLocked(text);
    int rows = 0;
    int columns = 0;
    TerminalSize(rows, columns);
    const std::string lines = LinesLocked(m_clock(), rows, columns);
    text += lines;
    // The newline count tells the next EraseLocked how far to move up. m_lastDraw feeds the 100 ms
    // limits on redraws.
    int count = 0;
    for (char c : lines)
        if (c == '\n')
            ++count;
    m_drawnLines = count;
    m_lastDraw = m_clock();
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
}
