#pragma once
// The CSV report of an install run: one row per device of the run, with the
// columns address,device_name,status,status_name,message,detail (detail: why
// the device failed, when that is known). Devices whose installation never
// started are listed with status 0. Reports of earlier versions, without
// the detail column, are read as well.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/OVDevice.h"

struct ReportRow {
    std::string address;
    std::string deviceName;
    int status = 0;
    std::string statusName;
    std::string message;
    std::string detail;
};

// The report path that means standard output: the whole report is written
// there once the run has ended.
constexpr const char kReportToStandardOutput[] = "-";

std::string FormatInstallReport(const std::vector<ReportRow>& rows);
// The whole report at once, through PATH.partial and a rename.
// `retryReport`: as for ProgressiveReport::Open.
bool WriteInstallReport(const std::string& path, const std::vector<ReportRow>& rows, std::string& error,
                        const std::string& retryReport = {});

// The check before a run: the report's folder is writable, PATH is a
// regular file or nothing (a device node, FIFO, socket, folder or link is
// refused), no PATH.partial is left from an earlier run, and PATH is none of
// the run's input files (the same file by device and inode, whatever the
// path; "-" and empty entries are skipped). A PATH.partial that is the
// report the run retries (`retryReport`, read before the run starts) is no
// obstacle. Never opens PATH itself.
bool CheckReportPath(const std::string& path, const std::vector<std::string>& inputPaths, std::string& error,
                     const std::string& retryReport = {});

// The report of a run, written as the run goes: rows go to PATH.partial
// (created new, never through a link), one row written as each device
// finishes, so a crash leaves the finished rows on disk. Complete writes a
// row for every device that has none and renames the file over PATH, so
// PATH holds the old report or the whole new one, and a link planted at
// PATH is replaced, not followed. Every member is safe from any thread.
class ProgressiveReport {
public:
    ProgressiveReport() = default;
    ~ProgressiveReport();
    ProgressiveReport(const ProgressiveReport&) = delete;
    ProgressiveReport& operator=(const ProgressiveReport&) = delete;

    // Creates PATH.partial (for kReportToStandardOutput, a file of no name
    // whose text Complete writes to standard output). When that file exists and is `retryReport`
    // (already read by then), it is removed first: the new run takes over
    // the rows of the run that was cut off.
    bool Open(const std::string& path, std::string& error, const std::string& retryReport = {});
    bool IsOpen() const;
    // The devices of the run, each with the row it gets when it never
    // started (STATUS_NOT_RUN), in the order missing rows are written; and
    // the status, name and message of a device cut off in the middle of its
    // installation (STATUS_INSTALL_FAILED).
    void SetDevices(const std::vector<ReportRow>& notStarted, const ReportRow& cutOff);
    // The device's installation has begun: cut off before its row, it gets
    // the cut-off status, and the name it was identified by.
    void MarkStarted(const std::string& address, const std::string& deviceName = {});
    // Writes the device's row (the first row per address counts).
    bool Append(const ReportRow& row);
    // Rows for the devices without one (finalRows where they name the
    // device, otherwise the defaults), the rows put in address order (in
    // place: the same bytes, so a full disk cannot stop it), then the
    // rename. Only the first call does anything; later Appends are ignored.
    bool Complete(const std::vector<ReportRow>& finalRows, std::string& error);

private:
    bool WriteLocked(const std::string& text);
    // Complete's steps, under m_lock: a row for every device without one,
    // then the rows rewritten in address order.
    void WriteMissingRowsLocked(const std::vector<ReportRow>& finalRows);
    void SortInPlaceLocked();
    // Complete's end for kReportToStandardOutput.
    bool CopyToStandardOutputLocked(std::string& error);

    mutable std::mutex m_lock;
    int m_fd = -1;
    bool m_bFailed = false;
    int m_nError = 0;  // errno of the write that failed
    bool m_bCompleted = false;
    std::string m_path;
    std::vector<ReportRow> m_devices;
    ReportRow m_cutOff;
    std::set<std::string> m_written;
    std::vector<ReportRow> m_rows;  // as written, for the final order
    uint64_t m_nBytes = 0;
    std::map<std::string, std::string> m_started;  // address: device name
};

// Forwards upload progress to another observer (may be null) and marks the
// device as started in the report, under the name deviceName gives for its
// address (called on the uploading thread; may be empty).
class ReportProgressObserver : public InstallProgressObserver {
public:
    using DeviceNameLookup = std::function<std::string(const std::u16string& address)>;
    ReportProgressObserver(ProgressiveReport& report, InstallProgressObserver* next, DeviceNameLookup deviceName = {})
        : m_report(report), m_pNext(next), m_deviceName(std::move(deviceName))
    {
    }
    void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) override;
    void OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal) override;

private:
    ProgressiveReport& m_report;
    InstallProgressObserver* m_pNext;
    DeviceNameLookup m_deviceName;
};

// allowTornEnd: a last line without its line end (a .partial file of a run
// that died while writing it) is dropped instead of refused.
bool ParseInstallReport(const std::string& text, std::vector<ReportRow>& rows, std::string& error,
                        bool allowTornEnd = false);
// The addresses of the rows whose status is not a success, in report order,
// each once. A PATH.partial file is accepted (it lists the devices that had
// finished).
// notRetried (when given) gets the rows of the devices that are not
// retried (those that succeeded), each address once, in report order.
bool LoadRetryAddresses(const std::string& path, std::vector<std::string>& addresses, std::string& error,
                        std::vector<ReportRow>* notRetried = nullptr);
// Whether the report a run writes at reportPath replaces the report it
// retries: the same file, or retryReport is reportPath's .partial file.
bool ReportReplacesRetried(const std::string& reportPath, const std::string& retryReport);
