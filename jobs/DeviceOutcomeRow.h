#pragma once
// One row per selected device after a run, with the English texts that say
// what happened to it; both front ends list their devices from these.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "jobs/InstallStatus.h"
#include "platform/FailureCause.h"

struct DeviceOutcomeRow {
    std::u16string address;
    std::u16string deviceName;  // empty when no record names the device
    InstallStatus status = STATUS_NOT_RUN;
    bool installRan = false;                                 // InstallOV was called on the device
    InstallResult installResult = InstallResult::Succeeded;  // when installRan
    std::chrono::steady_clock::time_point finishedAt {};     // when the outcome became final
    std::u16string detail;                                   // the cause of a failure, when known
    FailureCause cause {};                                   // the same, by kind (detail is its text)
    // The device's installer service answered at least one request of the
    // installation (only when installRan).
    bool serviceAnswered = false;
};

// How many devices of a run ended which way.
struct OutcomeCounts {
    std::size_t succeeded = 0;  // STATUS_SUCCEEDED: installed
    std::size_t upToDate = 0;   // STATUS_UP_TO_DATE: nothing sent, also a success
    std::size_t failed = 0;     // every status but the four below
    std::size_t pending = 0;    // STATUS_PENDING: identified, not installed
    std::size_t notRun = 0;
    std::size_t Total() const { return succeeded + upToDate + failed + pending + notRun; }
    // Devices that ended well: installed or up to date.
    std::size_t Successes() const { return succeeded + upToDate; }
};

// What an InstallStatus means for one device, in English.
std::string InstallStatusMessage(InstallStatus status);
// The row's message: the status's, with the install result when an
// installation ran and did not succeed.
std::string OutcomeMessage(const DeviceOutcomeRow& row);

OutcomeCounts CountOutcomes(const std::vector<DeviceOutcomeRow>& rows);

// AllSucceeded when every outcome is a success (InstallSucceeded; also
// when there is none), otherwise SomeFailed.
JobResult OverallResult(const InstallOutcomeMap& outcomes);
