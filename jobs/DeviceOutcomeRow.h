#pragma once
// One row per selected device after a run, with the English texts that say
// what happened to it; both front ends list their devices from these.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallJob.h"
#include "jobs/InstallStatus.h"
#include "jobs/SelectionTable.h"

struct DeviceOutcomeRow {
    std::u16string address;
    std::u16string deviceName;  // empty when no record names the device
    int32_t status = STATUS_NOT_RUN;
    bool installRan = false;                                 // InstallOV was called on the device
    InstallResult installResult = InstallResult::Succeeded;  // when installRan
};

// What an InstallStatus means for one device, in English.
std::string InstallStatusMessage(int32_t status);
// The row's message: the status's, with the install result when an
// installation ran and did not succeed.
std::string OutcomeMessage(const DeviceOutcomeRow& row);

// The outcomes of a run with every selected device in them: one the job left
// without an outcome never started (STATUS_NOT_RUN).
InstallOutcomeMap CompleteOutcomes(const InstallOutcomeMap& outcomes, const SelectionMap& selection);

// AllSucceeded when every outcome is STATUS_SUCCEEDED (also when there is
// none), otherwise SomeFailed.
JobResult OverallResult(const InstallOutcomeMap& outcomes);

// The rows of outcomes in their order; names from devices (normally
// DeviceTable), install results from the job's finished reports.
std::vector<DeviceOutcomeRow> BuildOutcomeRows(const InstallOutcomeMap& outcomes, const DeviceRecordMap& devices,
                                               const std::map<std::u16string, InstallDeviceOutcome>& finished);
