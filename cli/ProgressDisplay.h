#pragma once
// Live progress of an install run on standard error: one line per running
// device with the chunks it has sent, and the count of devices done. Draws
// only when enabled (standard error is a terminal); quiet otherwise.
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "protocol/OVDevice.h"

class ProgressDisplay : public InstallProgressObserver {
public:
    ProgressDisplay(std::FILE* stream, bool enabled, std::size_t devicesTotal);

    void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) override;
    void OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal) override;
    // A device's outcome is final.
    void OnDeviceFinished(const std::u16string& address);
    // Prints a line of its own above the progress lines (always, also when
    // the display is quiet).
    void Notice(const std::string& line);
    // Erases what was drawn; later calls draw nothing.
    void Finish();

    // The lines a redraw would show (tests).
    std::string Lines() const;

private:
    void RedrawLocked();
    std::string LinesLocked() const;

    struct Upload {
        uint64_t done = 0;
        uint64_t total = 0;
    };
    std::FILE* m_stream;
    bool m_bEnabled;
    std::size_t m_devicesTotal;
    std::size_t m_devicesDone = 0;
    int m_drawnLines = 0;
    std::map<std::u16string, Upload> m_running;
    mutable std::mutex m_lock;
};
