/*
 * Runs one device's task on a worker: it identifies the address when needed, makes a client, then
 * installs or only checks. The client's result becomes a status, a cause and the facts read from
 * the device, which the accessors return after Run. Install always ends in TakeResult, and Check
 * does after a successful version query. The finished hook sees the task with those fields set.
 */
#include "jobs/InstallTask.h"

#include <utility>

#include "foundation/Log.h"
#include "platform/CodePage.h"

// m_address is read from record before m_record takes it by move; the members' declaration order
// guarantees that sequence.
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
    // Reset first, so a task whose identification gives no record keeps STATUS_NOT_RUN unless the
    // hook sets another status through the reference.
    m_nStatus = STATUS_NOT_RUN;
    if (m_identify)
        m_record = m_identify(m_address, m_nStatus);
    // Without a record no client is made and the finished hook is not called.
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
    TakeResult(client);
    // A device found up to date counts as not installed, since nothing was sent.
    m_bInstallRan = m_nStatus != STATUS_UP_TO_DATE;
}

void CInstallTask::Check(OVDevice& client)
{
    // After the identification, a failure is worded as the installation's
    // would be: the device is known to be supported.
    const CommandResult versions = client.QueryVersions();
    if (versions != CommandResult::Success) {
        m_nInstallResult =
            versions == CommandResult::HttpFailure ? ::InstallResult::HttpFailure : ::InstallResult::Failure;
        m_nStatus = InstallStatusFromInstallResult(m_nInstallResult);
        m_cause = client.LastCause();
        m_bInstallRan = true;
        return;
    }
    // Then the steps the installation takes before its upload.
    m_nInstallResult = client.CheckInstall();
    TakeResult(client);
    // A check that would succeed reads as pending, because nothing was installed.
    if (m_nStatus == STATUS_SUCCEEDED)
        m_nStatus = STATUS_PENDING;
    m_bInstallRan = m_nInstallResult != ::InstallResult::Succeeded;
}

void CInstallTask::TakeResult(const OVDevice& client)
{
    m_nStatus = InstallStatusFromInstallResult(m_nInstallResult);
    m_bServiceAnswered = client.ServiceAnswered();
    m_versionBefore = client.VersionBefore();
    // On failure the cause is the client's last one. A proved up-to-date device gets
    // STATUS_UP_TO_DATE. Any other success keeps only the doubt about being up to date.
    if (m_nInstallResult != ::InstallResult::Succeeded)
        m_cause = client.LastCause();
    else if (client.WasUpToDate())
        m_nStatus = STATUS_UP_TO_DATE;
    else
        m_cause = client.UpToDateDoubt();
}
