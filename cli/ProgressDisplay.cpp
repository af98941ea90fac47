#include "cli/ProgressDisplay.h"

#include "platform/CodePage.h"

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool enabled, std::size_t devicesTotal)
    : m_stream(stream), m_bEnabled(enabled), m_devicesTotal(devicesTotal)
{
}

void ProgressDisplay::OnUploadStarted(const std::u16string& address, uint64_t chunksTotal)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_running[address] = Upload{0, chunksTotal};
    RedrawLocked();
}

void ProgressDisplay::OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_running[address] = Upload{chunksDone, chunksTotal};
    RedrawLocked();
}

void ProgressDisplay::OnDeviceFinished(const std::u16string& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_running.erase(address);
    ++m_devicesDone;
    RedrawLocked();
}

void ProgressDisplay::Notice(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    if (m_bEnabled && m_drawnLines > 0) text = "\x1b[" + std::to_string(m_drawnLines) + "F\x1b[J";
    m_drawnLines = 0;
    text += line + "\n";
    std::fwrite(text.data(), 1, text.size(), m_stream);
    RedrawLocked();
    std::fflush(m_stream);
}

void ProgressDisplay::Finish()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bEnabled && m_drawnLines > 0) {
        std::fprintf(m_stream, "\x1b[%dF\x1b[J", m_drawnLines);
        std::fflush(m_stream);
    }
    m_drawnLines = 0;
    m_bEnabled = false;
}

std::string ProgressDisplay::Lines() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return LinesLocked();
}

std::string ProgressDisplay::LinesLocked() const
{
    std::string text;
    for (const auto& [address, upload] : m_running) {
        text += "  " + Utf16ToUtf8(address) + "  " + std::to_string(upload.done) + " of " +
                std::to_string(upload.total) + " chunks sent\n";
    }
    text += std::to_string(m_devicesDone) + " of " + std::to_string(m_devicesTotal) + " devices done\n";
    return text;
}

void ProgressDisplay::RedrawLocked()
{
    if (!m_bEnabled) return;
    std::string text;
    if (m_drawnLines > 0) text = "\x1b[" + std::to_string(m_drawnLines) + "F\x1b[J";
    const std::string lines = LinesLocked();
    text += lines;
    int count = 0;
    for (char c : lines)
        if (c == '\n') ++count;
    m_drawnLines = count;
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
}
