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
    WriteLog(u"CInstallTask::Run(): start to install on %s (%s)\n", m_pRecord->deviceName, m_pRecord->address);
    m_nInstallResult =
        m_pRecord->client->InstallOV(m_strPackagePath.c_str(), m_bHasPackageIdentity ? &m_packageIdentity : nullptr);
    m_nStatus = InstallStatusFromInstallResult(m_nInstallResult);
    if (m_nStatus == STATUS_SUCCEEDED && m_pRecord->client->WasUpToDate())
        m_nStatus = STATUS_UP_TO_DATE;
    m_bServiceAnswered = m_pRecord->client->ServiceAnswered();
    if (m_nInstallResult != ::InstallResult::Succeeded)
        m_cause = m_pRecord->client->LastCause();
    if (m_finishedHook)
        m_finishedHook(*this);
}
