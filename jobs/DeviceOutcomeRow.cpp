/*
 * Turns a device's outcome into the report row every output shares, and tallies a run's outcomes.
 * DeviceRow fills address, name, status and detail and takes its message from RowMessage, which
 * picks one wording by status and may then append a reason from the record or the string tables.
 * CountOutcomes and OverallResult sum up a whole run.
 */
#include "jobs/DeviceOutcomeRow.h"

#include "discovery/IdentifyVerdictText.h"
#include "foundation/CauseText.h"
#include "foundation/TerminalText.h"
#include "platform/CodePage.h"

namespace {

// The row's message, as RowWording says.
std::string RowMessage(const DeviceOutcomeRow& row, const DeviceRecord* record, const RowWording& wording)
{
    // Order matters: a ready check, an up-to-date device or a run stopped by the failure limit
    // each get one fixed text and return at once, with no install clause or reason.
    const Language language = wording.language;
    if (wording.check && row.status == STATUS_PENDING)
        return LocalText(IDS_CHECK_READY, language);
    if (row.status == STATUS_UP_TO_DATE)
        return LocalText(IDS_ALREADY_AT, language, {wording.upToDateVersion});
    if (row.status == STATUS_NOT_RUN && wording.maxFailuresReached > 0)
        return LocalText(IDS_MAX_FAILURES_REACHED, language, {std::to_string(wording.maxFailuresReached)});
    std::string message = InstallStatusWords(row.status, language);
    if (row.installRan && row.status != STATUS_SUCCEEDED)
        message +=
            LocalText(IDS_INSTALL_RESULT_CLAUSE, language, {std::to_string(static_cast<int>(row.installResult))});
    const std::string separator = LocalText(IDS_REASON_SEPARATOR, language);
    // A record whose installer service was silent says so, as an
    // unsupported one says why.
    const bool silentService = row.status == STATUS_CONNECT_FAILED && !row.installRan;
    // Example: STATUS_CONNECT_FAILED with installRan false and a record appends the identify
    // verdict; the same status without a record appends the not-identified text instead.
    if ((row.status == STATUS_NOT_SUPPORTED || silentService) && record)
        message += separator + TerminalSafe(IdentifyVerdictText(*record, language));
    else if (row.status == STATUS_CONNECT_FAILED && !record)
        message += separator + LocalText(IDS_NOT_IDENTIFIED, language);
    else if (row.status == STATUS_AUTH_FAILED && !row.credentialsGiven)
        message += separator + LocalText(IDS_NO_CREDENTIALS_GIVEN, language);
    return message;
}

}  // namespace

ReportRow DeviceRow(const DeviceOutcomeRow& row, const DeviceRecord* record, const RowWording& wording)
{
    ReportRow out;
    out.address = row.address.ToString();
    out.deviceName = row.deviceName;
    out.status = row.status;
    out.statusName = InstallStatusName(row.status);
    out.message = RowMessage(row, record, wording);
    // A set cause wins and its local text is converted from UTF-16 to UTF-8; otherwise the stored
    // detail is used.
    out.detail = row.cause ? Utf16ToUtf8(CauseText(row.cause, wording.language)) : row.detail;
    return out;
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
        // Every status not listed above counts as failed.
        default: ++counts.failed; break;
        }
    }
    return counts;
}

JobResult OverallResult(const InstallOutcomeMap& outcomes)
{
    for (const auto& [address, status] : outcomes) {
        (void)address;
        // Stops at the first outcome that is not a success; an empty map gives AllSucceeded.
        if (!InstallSucceeded(status))
            return JobResult::SomeFailed;
    }
    return JobResult::AllSucceeded;
}
