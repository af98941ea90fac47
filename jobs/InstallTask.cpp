#include "jobs/InstallTask.h"

#include <utility>

#include "foundation/Log.h"
#include "platform/CodePage.h"

CInstallTask::CInstallTask(const std::u16string& packagePath, DeviceRecord record, ClientFactory makeClient)
    : m_strPackagePath(packagePath), m_address(record.address), m_record(std::move(record)),
      m_makeClient(std::move(makeClient))
{
}

CInstallTask::CInstallTask(const std::u16string& packagePath, Ipv4Address address, IdentifyHook identify,
                           ClientFactory makeClient)
    : m_strPackagePath(packagePath), m_address(address), m_identify(std::move(identify)),
      m_makeClient(std::move(makeClient))
{
}

void CInstallTask::Run()
{
    m_nStatus = STATUS_NOT_RUN;
    if (m_identify)
        m_record = m_identify(m_address, m_nStatus);
    if (!m_record)
        return;
    const std::unique_ptr<OVDevice> client = m_makeClient(m_address);
    if (m_bCheckOnly)
        Check(*client);
    else
        Install(*client);
    if (m_finishedHook)
        m_finishedHook(*this);
}

void CInstallTask::Install(OVDevice& client)
{
    WriteLog(u"CInstallTask::Run(): start to install on %s (%s)\n", Utf8ToUtf16(m_record->deviceName),
             m_address.ToU16String());
    m_nInstallResult =
        client.InstallOV(m_strPackagePath.c_str(), m_bHasPackageIdentity ? &m_packageIdentity : nullptr);
    m_nStatus = InstallStatusFromInstallResult(m_nInstallResult);
    if (m_nStatus == STATUS_SUCCEEDED && client.WasUpToDate())
        m_nStatus = STATUS_UP_TO_DATE;
    m_bServiceAnswered = client.ServiceAnswered();
    m_versionBefore = client.VersionBefore();
    if (m_nInstallResult != ::InstallResult::Succeeded)
        m_cause = client.LastCause();
}

void CInstallTask::Check(OVDevice& client)
{
    // The installation always logs in; so does the check, with or without
    // credentials.
    client.m_bHasCredentials = 1;
    const AppStatusReply reply = client.QueryAppStatus();
    switch (reply.result) {
    case CommandResult::Success: m_nStatus = STATUS_PENDING; break;
    case CommandResult::LoginFailed: m_nStatus = STATUS_AUTH_FAILED; break;
    case CommandResult::HttpFailure: m_nStatus = STATUS_CONNECT_FAILED; break;
    default: m_nStatus = STATUS_INSTALL_FAILED; break;
    }
    if (m_nStatus != STATUS_PENDING) {
        m_cause = client.LastCause();
        return;
    }
    m_versionBefore = reply.status.appVersion;
    if (OVDevice::IsUpToDate(reply.status.appState, reply.status.appVersion, m_strUpToDateVersion))
        m_nStatus = STATUS_UP_TO_DATE;
}
