#include "jobs/InstallTask.h"

#include <utility>

#include "foundation/Log.h"

CInstallTask::CInstallTask(const std::u16string& packagePath, DeviceRecordPtr record)
    : m_strPackagePath(packagePath), m_pRecord(std::move(record))
{
    if (m_pRecord)
        m_strAddress = m_pRecord->address;
}

CInstallTask::CInstallTask(const std::u16string& packagePath, const std::u16string& address, IdentifyHook identify)
    : m_strPackagePath(packagePath), m_strAddress(address), m_identify(std::move(identify))
{
}

void CInstallTask::Run()
{
    m_nStatus = STATUS_NOT_RUN;
    if (m_identify) {
        m_pRecord = m_identify(m_strAddress, m_nStatus);
        if (m_pRecord == nullptr)
            return;
    }
    if (m_pRecord == nullptr || m_pRecord->client == nullptr)
        return;
    if (m_bCheckOnly)
        Check();
    else
        Install();
    if (m_finishedHook)
        m_finishedHook(*this);
}

void CInstallTask::Install()
{
    WriteLog(u"CInstallTask::Run(): start to install on %s (%s)\n", m_pRecord->deviceName, m_pRecord->address);
    m_nInstallResult =
        m_pRecord->client->InstallOV(m_strPackagePath.c_str(), m_bHasPackageIdentity ? &m_packageIdentity : nullptr);
    m_nStatus = InstallStatusFromInstallResult(m_nInstallResult);
    if (m_nStatus == STATUS_SUCCEEDED && m_pRecord->client->WasUpToDate())
        m_nStatus = STATUS_UP_TO_DATE;
    m_bServiceAnswered = m_pRecord->client->ServiceAnswered();
    if (m_nInstallResult != ::InstallResult::Succeeded)
        m_cause = m_pRecord->client->LastCause();
}

void CInstallTask::Check()
{
    OVDevice& client = *m_pRecord->client;
    // The installation always logs in; so does the check, with or without
    // credentials.
    client.m_bHasCredentials = 1;
    switch (client.QueryAppStatus()) {
    case CommandResult::Success: m_nStatus = STATUS_PENDING; break;
    case CommandResult::LoginFailed: m_nStatus = STATUS_AUTH_FAILED; break;
    case CommandResult::HttpFailure: m_nStatus = STATUS_CONNECT_FAILED; break;
    default: m_nStatus = STATUS_INSTALL_FAILED; break;
    }
    if (m_nStatus != STATUS_PENDING)
        m_cause = client.LastCause();
    else if (OVDevice::IsUpToDate(client.m_nAppState, client.m_strAppVersion, m_strUpToDateVersion))
        m_nStatus = STATUS_UP_TO_DATE;
}
