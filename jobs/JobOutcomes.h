#pragma once
// The final outcome of every device of one run, written from the threads
// that finish devices and read by the front ends afterwards. Every device
// named at Reset has a row; one that never got an outcome stays
// STATUS_NOT_RUN.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/DeviceOutcomeRow.h"

class JobOutcomes {
public:
    // A new run over these devices (address -> device name, "" when none).
    using DeviceNames = std::map<Ipv4Address, std::string, AddressTextOrder>;
    void Reset(const DeviceNames& devices);

    // Any thread: makes row the device's final outcome, stamped with the
    // time now (and the name known from Reset when row has none; the
    // detail is the cause's text in the user's language when row has
    // none). Returns the stored row.
    DeviceOutcomeRow Record(DeviceOutcomeRow row);

    // Every device of the run in address text order (code unit by code
    // unit), recorded or not.
    std::vector<DeviceOutcomeRow> Rows() const;
    OutcomeCounts Counts() const { return CountOutcomes(Rows()); }
    // Every device's status (STATUS_NOT_RUN for one never recorded).
    InstallOutcomeMap Statuses() const;
    // AllSucceeded when every device's status is a success (also
    // when the run has no device).
    JobResult Result() const { return OverallResult(Statuses()); }
    // When Reset was called.
    std::chrono::steady_clock::time_point StartedAt() const;

private:
    mutable std::mutex m_lock;
    std::map<Ipv4Address, DeviceOutcomeRow, AddressTextOrder> m_rows;  // under m_lock
    std::chrono::steady_clock::time_point m_startedAt {};
};
