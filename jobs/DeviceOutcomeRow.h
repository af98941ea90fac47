#pragma once
// One row per selected device after a run, and the one function that puts
// it in words; every front end lists its devices from these.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "foundation/StringTable.h"
#include "jobs/InstallReport.h"
#include "jobs/InstallStatus.h"
#include "platform/FailureCause.h"

struct DeviceOutcomeRow {
    Ipv4Address address;
    std::string deviceName;  // UTF-8; empty when no record names the device
    InstallStatus status = STATUS_NOT_RUN;
    // InstallOV was called on the device, or a check failed after it had
    // identified the device: the status is InstallOV's result.
    bool installRan = false;
    InstallResult installResult = InstallResult::Succeeded;  // when installRan
    std::chrono::steady_clock::time_point finishedAt {};     // when the outcome became final
    // UTF-8: the cause of a failure, when known; for a device installed on
    // (or ready) although an up-to-date version was given, why its
    // application list did not prove it up to date.
    std::string detail;
    FailureCause cause {};  // the same, by kind (detail is its text)
    // The device's installer service answered at least one request of the
    // installation (only when installRan).
    bool serviceAnswered = false;
    // The run had an administrator ID or a PIN for the device.
    bool credentialsGiven = true;
    // The application version the device reported before anything was
    // uploaded, UTF-8 ("" when it was not installed); none when it was not
    // read (no version to compare with, or the device was not reached).
    std::optional<std::string> versionBefore;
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

// How a run puts its rows in words.
struct RowWording {
    Language language = Language::English;
    bool check = false;           // the run only checked: a ready device is STATUS_PENDING
    std::string upToDateVersion;  // the version a device found up to date runs
    int maxFailuresReached = 0;   // the failure limit that stopped the run, 0 when none did
};

// The device's row as every output gives it (result lines, JSON, the CSV
// report, the wizard's details and its Save...): the status's name, the
// message in the run's language (the status's words, the install result
// when an installation ran and did not succeed, and the reason where the
// tables know it) and the cause of a failure. record: the device's record,
// null when none names it.
ReportRow DeviceRow(const DeviceOutcomeRow& row, const DeviceRecord* record, const RowWording& wording);

OutcomeCounts CountOutcomes(const std::vector<DeviceOutcomeRow>& rows);

// AllSucceeded when every outcome is a success (InstallSucceeded; also
// when there is none), otherwise SomeFailed.
JobResult OverallResult(const InstallOutcomeMap& outcomes);
