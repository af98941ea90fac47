#pragma once
// Per-device outcome of an installation job, and the one table that says
// what each outcome is called, how it reads in words and whether it counts
// as a success.
#include <cstdint>
#include <map>
#include <string>

#include "foundation/Ipv4Address.h"
#include "foundation/StringTable.h"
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

// Address -> InstallStatus, in address text order (the summary's order).
using InstallOutcomeMap = std::map<Ipv4Address, InstallStatus, AddressTextOrder>;

// The overall result of a job; the numbers are the ones the front ends
// show (a run that never started is 100 there, a runner's value).
enum class JobResult : int {
    SomeFailed = 1,    // some stored outcome is no success
    AllSucceeded = 2,  // every stored outcome is a success (or none)
};

// What one status is: its name (reports, JSON, result lines), the string
// id of its words in both languages, and whether it is a success (every
// count of successes, the overall result, exit statuses and the retry of
// failed devices go by this).
struct InstallStatusFacts {
    InstallStatus status;
    const char* name;
    int wordsId;
    bool success;
};

inline constexpr InstallStatusFacts kInstallStatusTable[] = {
    {STATUS_NOT_RUN, "STATUS_NOT_RUN", IDS_RESULT_STATUS_BASE + 0, false},
    {STATUS_PENDING, "STATUS_PENDING", IDS_RESULT_STATUS_BASE + 1, false},
    {STATUS_SUCCEEDED, "STATUS_SUCCEEDED", IDS_RESULT_STATUS_BASE + 2, true},
    {STATUS_CONNECT_FAILED, "STATUS_CONNECT_FAILED", IDS_RESULT_STATUS_BASE + 4, false},
    {STATUS_NOT_SUPPORTED, "STATUS_NOT_SUPPORTED", IDS_RESULT_STATUS_BASE + 5, false},
    {STATUS_AUTH_FAILED, "STATUS_AUTH_FAILED", IDS_RESULT_STATUS_BASE + 6, false},
    {STATUS_INSTALL_FAILED, "STATUS_INSTALL_FAILED", IDS_RESULT_STATUS_BASE + 7, false},
    {STATUS_PACKAGE_ERROR, "STATUS_PACKAGE_ERROR", IDS_RESULT_STATUS_BASE + 8, false},
    {STATUS_FORMAT_UNSUPPORTED, "STATUS_FORMAT_UNSUPPORTED", IDS_RESULT_STATUS_BASE + 9, false},
    {STATUS_NO_SPACE, "STATUS_NO_SPACE", IDS_RESULT_STATUS_BASE + 10, false},
    {STATUS_UP_TO_DATE, "STATUS_UP_TO_DATE", IDS_RESULT_UP_TO_DATE, true},
};

// The table's entry for status; for a value it does not hold, no name,
// the words of a failed installation and no success.
constexpr InstallStatusFacts FactsOf(InstallStatus status)
{
    for (const InstallStatusFacts& facts : kInstallStatusTable)
        if (facts.status == status)
            return facts;
    return {status, nullptr, IDS_RESULT_OTHER, false};
}

// A success: installed, or already up to date.
constexpr bool InstallSucceeded(InstallStatus status)
{
    return FactsOf(status).success;
}

// The InstallStatus for a result of OVDevice::InstallOV.
InstallStatus InstallStatusFromInstallResult(InstallResult installResult);

// "STATUS_SUCCEEDED" and the like; "STATUS_<n>" for a value we do not know.
std::string InstallStatusName(InstallStatus status);
// The status in words, in the given language (UTF-8).
std::string InstallStatusWords(InstallStatus status, Language language);
