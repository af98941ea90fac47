#include "jobs/InstallTask.h"

#include "foundation/Log.h"

int32_t InstallStatusFromInstallResult(int installResult)
{
    switch (installResult) {
    case 0: return STATUS_SUCCEEDED;
    case 1: return STATUS_AUTH_FAILED;
    case 3: return STATUS_PACKAGE_ERROR;
    case 4: return STATUS_FORMAT_UNSUPPORTED;
    case 5:
    case 6: return STATUS_NO_SPACE;
    case -2:
    case -3: return STATUS_CONNECT_FAILED;
    default: return STATUS_INSTALL_FAILED;
    }
}

CInstallTask::CInstallTask(const std::u16string& packagePath, DeviceRecord* record)
    : m_strPackagePath(packagePath), m_pRecord(record)
{
}

void CInstallTask::Run()
{
    m_nStatus = STATUS_NOT_RUN;
    if (m_pRecord == nullptr || m_pRecord->client == nullptr)
        return;
    WriteLog(u"CInstallTask::Run(): start to install on %s (%s)\n", m_pRecord->deviceName, m_pRecord->address);
    m_nInstallResult = m_pRecord->client->InstallOV(m_strPackagePath.c_str());
    m_nStatus = InstallStatusFromInstallResult(m_nInstallResult);
    if (m_finishedHook)
        m_finishedHook(*this);
}
