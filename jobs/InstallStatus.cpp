/*
 * Maps an installation result to a job status, and gives each status its name and its words, both
 * taken from the status table. Unknown values fall back to a numbered name and the failure words.
 */
#include "jobs/InstallStatus.h"

InstallStatus InstallStatusFromInstallResult(InstallResult installResult)
{
    switch (installResult) {
    case InstallResult::Succeeded: return STATUS_SUCCEEDED;
    case InstallResult::LoginFailed: return STATUS_AUTH_FAILED;
    case InstallResult::PackageError: return STATUS_PACKAGE_ERROR;
    case InstallResult::FormatUnsupported: return STATUS_FORMAT_UNSUPPORTED;
    case InstallResult::NoSpace:
    case InstallResult::StorageFull: return STATUS_NO_SPACE;
    case InstallResult::HttpFailure: return STATUS_CONNECT_FAILED;
    // Every other result, Failure among them, falls through to the checks below.
    default: break;
    }
    // -2 never comes from InstallOV today; it counts as a failed connection.
    if (static_cast<int>(installResult) == -2)
        return STATUS_CONNECT_FAILED;
    return STATUS_INSTALL_FAILED;
}

std::string InstallStatusName(InstallStatus status)
{
    const InstallStatusFacts facts = FactsOf(status);
    // A value missing from the table has no name, so 42 reads "STATUS_42".
    return facts.name != nullptr ? facts.name : "STATUS_" + std::to_string(static_cast<int32_t>(status));
}

std::string InstallStatusWords(InstallStatus status, Language language)
{
    return LocalText(FactsOf(status).wordsId, language);
}
