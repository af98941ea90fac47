#pragma once
// Per-device outcome of an installation job and the table the result
// message reads.
#include <cstdint>
#include <map>
#include <string>

#include "protocol/OVDevice.h"

enum InstallStatus : int32_t {
    STATUS_NOT_RUN = 0,  // a task was made for the device but never ran
    STATUS_PENDING = 1,  // looked up, installation outcome not known yet
    STATUS_SUCCEEDED = 2,
    STATUS_CONNECT_FAILED = 4,
    STATUS_NOT_SUPPORTED = 5,
    STATUS_AUTH_FAILED = 6,
    STATUS_INSTALL_FAILED = 7,
    STATUS_PACKAGE_ERROR = 8,
    STATUS_FORMAT_UNSUPPORTED = 9,
    STATUS_NO_SPACE = 10,
    // The device already runs the wanted version, enabled: nothing was sent.
    STATUS_UP_TO_DATE = 11,
};

// Address text -> InstallStatus, ordered code unit by code unit.
using InstallOutcomeMap = std::map<std::u16string, InstallStatus>;

// The overall result of a job; the numbers are the ones the front ends
// show (a run that never started is 100 there, a runner's value).
enum class JobResult : int {
    SomeFailed = 1,    // some stored outcome is no success
    AllSucceeded = 2,  // every stored outcome is a success (or none)
};

// A success: installed, or already up to date. Every count of successes,
// the overall result and the retry of failed devices go by this.
constexpr bool InstallSucceeded(InstallStatus status)
{
    return status == STATUS_SUCCEEDED || status == STATUS_UP_TO_DATE;
}

// The InstallStatus for a result of OVDevice::InstallOV.
InstallStatus InstallStatusFromInstallResult(InstallResult installResult);

// "STATUS_SUCCEEDED" and the like; "STATUS_<n>" for a value we do not know.
std::string InstallStatusName(InstallStatus status);
