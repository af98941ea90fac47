#include "jobs/DeviceOutcomeRow.h"

std::string InstallStatusMessage(InstallStatus status)
{
    switch (status) {
    case STATUS_NOT_RUN: return "not started: the run was cancelled before this installation began";
    case STATUS_PENDING: return "identified, but the installation did not run";
    case STATUS_SUCCEEDED: return "installed";
    case STATUS_CONNECT_FAILED: return "failed to connect to the device";
    case STATUS_NOT_SUPPORTED: return "device model or firmware version not supported";
    case STATUS_AUTH_FAILED: return "administrator ID or PINs rejected";
    case STATUS_INSTALL_FAILED: return "installation failed";
    case STATUS_PACKAGE_ERROR: return "package file could not be read or sent";
    case STATUS_FORMAT_UNSUPPORTED: return "package format not supported by the device";
    case STATUS_NO_SPACE: return "not enough space on the device";
    case STATUS_UP_TO_DATE: return "already at the wanted version";
    default: return "installation failed";
    }
}

std::string OutcomeMessage(const DeviceOutcomeRow& row)
{
    std::string message = InstallStatusMessage(row.status);
    if (row.installRan && row.status != STATUS_SUCCEEDED)
        message += " (install result " + std::to_string(static_cast<int>(row.installResult)) + ")";
    return message;
}

OutcomeCounts CountOutcomes(const std::vector<DeviceOutcomeRow>& rows)
{
    OutcomeCounts counts;
    for (const DeviceOutcomeRow& row : rows) {
        switch (row.status) {
        case STATUS_SUCCEEDED: ++counts.succeeded; break;
        case STATUS_UP_TO_DATE: ++counts.upToDate; break;
        case STATUS_NOT_RUN: ++counts.notRun; break;
        case STATUS_PENDING: ++counts.pending; break;
        default: ++counts.failed; break;
        }
    }
    return counts;
}

JobResult OverallResult(const InstallOutcomeMap& outcomes)
{
    for (const auto& [address, status] : outcomes) {
        (void)address;
        if (!InstallSucceeded(status))
            return JobResult::SomeFailed;
    }
    return JobResult::AllSucceeded;
}
