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
    default: break;
    }
    // -2 never comes from InstallOV today; it counts as a failed connection.
    if (static_cast<int>(installResult) == -2)
        return STATUS_CONNECT_FAILED;
    return STATUS_INSTALL_FAILED;
}

std::string InstallStatusName(InstallStatus status)
{
    switch (status) {
    case STATUS_NOT_RUN: return "STATUS_NOT_RUN";
    case STATUS_PENDING: return "STATUS_PENDING";
    case STATUS_SUCCEEDED: return "STATUS_SUCCEEDED";
    case STATUS_CONNECT_FAILED: return "STATUS_CONNECT_FAILED";
    case STATUS_NOT_SUPPORTED: return "STATUS_NOT_SUPPORTED";
    case STATUS_AUTH_FAILED: return "STATUS_AUTH_FAILED";
    case STATUS_INSTALL_FAILED: return "STATUS_INSTALL_FAILED";
    case STATUS_PACKAGE_ERROR: return "STATUS_PACKAGE_ERROR";
    case STATUS_FORMAT_UNSUPPORTED: return "STATUS_FORMAT_UNSUPPORTED";
    case STATUS_NO_SPACE: return "STATUS_NO_SPACE";
    case STATUS_UP_TO_DATE: return "STATUS_UP_TO_DATE";
    default: return "STATUS_" + std::to_string(static_cast<int32_t>(status));
    }
}
