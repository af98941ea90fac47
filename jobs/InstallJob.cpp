#include "jobs/InstallJob.h"

#include <memory>
#include <vector>

#include "discovery/LookupCancel.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "jobs/InstallTask.h"
#include "platform/PackagePath.h"
#include "protocol/PackageFile.h"

int32_t JobWorkerCount(int32_t setting, std::size_t tasks)
{
    std::size_t count = setting < 1 ? 1 : static_cast<std::size_t>(setting);
    if (count > tasks)
        count = tasks;
    if (count > static_cast<std::size_t>(kMaxJobWorkers))
        count = kMaxJobWorkers;
    return count < 1 ? 1 : static_cast<int32_t>(count);
}

InstallJob::InstallJob(InstallerSession& session, int32_t workers)
    : m_session(session), m_workers(workers, WorkerPool::Logging::Threads),
      m_lookup([](Ipv4Address address, std::optional<DeviceRecord>& record) {
          PrinterInfoResult result = PrinterInfoResult::Identified;
          record = CPrinterInfo::GetPrinterInfo(address, result);
          return result;
      })
{
}

void InstallJob::CollectSelectedDevices()
{
    m_deviceMap.clear();
    m_credentialMap.clear();
    for (const auto& [address, credentials] : m_session.SelectionTable) {
        const DeviceRecord* known = FindDeviceRecord(m_session.DeviceTable, address);
        m_deviceMap[address] = known ? std::optional<DeviceRecord>(*known) : std::nullopt;
        m_credentialMap[address] = credentials;
    }
}

std::optional<CredentialProblem> InstallJob::ValidateCredentials() const
{
    return FindUnrepresentableCredential(m_credentialMap);
}

void InstallJob::Cancel()
{
    m_bCancelled.store(true);
    m_workers.Cancel();
}

InstallStatus UnsupportedStatus(const DeviceRecord& record)
{
    // A device whose installer service did not answer at all was never
    // tested for support: it is out of reach, not unsupported.
    if (record.verdict == IdentifyVerdict::NoServiceAnswer && record.cause.kind != FailureKind::HttpStatus &&
        record.cause)
        return STATUS_CONNECT_FAILED;
    return STATUS_NOT_SUPPORTED;
}

void InstallJob::StoreOutcome(Ipv4Address address, InstallStatus status)
{
    m_session.InstallOutcomeTable[address] = status;
}

void InstallJob::Finish(const DeviceRecord* record, Ipv4Address address, InstallStatus status)
{
    StoreOutcome(address, status);
    KeepRow(record, address, status);
}

void InstallJob::KeepRow(const DeviceRecord* record, Ipv4Address address, InstallStatus status)
{
    DeviceOutcomeRow row;
    row.address = address;
    row.status = status;
    if (record) {
        row.deviceName = record->deviceName;
        row.cause = record->cause;
    }
    Keep(row);
}

void InstallJob::Keep(const DeviceOutcomeRow& row)
{
    DeviceOutcomeRow withCredentials = row;
    const auto credentials = m_credentialMap.find(row.address);
    withCredentials.credentialsGiven = credentials != m_credentialMap.end() && credentials->second.Any();
    // The lock keeps the reports in the order the rows were kept.
    std::lock_guard<std::mutex> lock(m_callbackLock);
    const DeviceOutcomeRow kept = m_outcomes.Record(withCredentials);
    if (m_deviceFinished)
        m_deviceFinished(kept);
}

void InstallJob::ResetOutcomes()
{
    JobOutcomes::DeviceNames names;
    for (const auto& [address, record] : m_deviceMap)
        names[address] = record ? record->deviceName : std::string();
    m_outcomes.Reset(names);
}

SetupMessage InstallJob::ResultMessage(int runnerResult, Language language) const
{
    return BuildSetupResultMessage(runnerResult, m_outcomes.Statuses(), m_session.DeviceTable, language);
}

std::optional<DeviceRecord> InstallJob::FindRecord(Ipv4Address address) const
{
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        if (const DeviceRecord* identified = FindDeviceRecord(m_identified, address))
            return *identified;
    }
    const auto selected = m_deviceMap.find(address);
    return selected != m_deviceMap.end() ? selected->second : std::nullopt;
}

std::size_t InstallJob::QueuedCount()
{
    return m_bQueued.load() ? m_workers.PendingCount() : m_deviceMap.size();
}

std::unique_ptr<OVDevice> InstallJob::MakeClient(Ipv4Address address) const
{
    auto client = std::make_unique<OVDevice>(address.ToU16String());
    const auto credentials = m_credentialMap.find(address);
    if (credentials != m_credentialMap.end())
        client->SetCredentials(credentials->second);
    client->SetProgressObserver(m_pProgressObserver);
    client->SetUpToDateVersion(m_strUpToDateVersion);
    return client;
}

std::optional<DeviceRecord> InstallJob::Identify(Ipv4Address address, InstallStatus& status)
{
    // After a cancel a typed address is not looked up any more, and a
    // lookup under way stops waiting: a device that does not answer would
    // hold the run for seconds.
    status = STATUS_NOT_RUN;
    if (m_bCancelled.load())
        return std::nullopt;
    std::optional<DeviceRecord> record;
    PrinterInfoResult lookup = PrinterInfoResult::NotIdentified;
    if (m_bCheckOnly) {
        lookup = m_lookup(address, record);
    } else {
        LookupCancelScope scope(m_bCancelled);
        lookup = m_lookup(address, record);
    }
    if (record) {
        std::lock_guard<std::mutex> lock(m_recordLock);
        PutDeviceRecord(m_identified, *record);
    }
    if (m_bCancelled.load() && !m_bCheckOnly)
        return std::nullopt;  // listed as not run once the workers have ended
    if (m_bCheckOnly && (lookup != PrinterInfoResult::Identified || !record)) {
        status = STATUS_CONNECT_FAILED;
        KeepRow(nullptr, address, status);
        return std::nullopt;
    }
    if (!record) {
        // Anything but "no answer" keeps the device listed as failed.
        status = lookup == PrinterInfoResult::NotIdentified ? STATUS_CONNECT_FAILED : STATUS_PENDING;
        KeepRow(nullptr, address, status);
        return std::nullopt;
    }
    if (!record->IsSupported()) {
        status = UnsupportedStatus(*record);
        KeepRow(&*record, address, status);
        return std::nullopt;
    }
    return record;
}

std::unique_ptr<CInstallTask> InstallJob::MakeTask(Ipv4Address address, const std::optional<DeviceRecord>& record)
{
    const auto makeClient = [this](Ipv4Address device) { return MakeClient(device); };
    std::unique_ptr<CInstallTask> task;
    // A check looks every address up afresh.
    if (!record || m_bCheckOnly) {
        task = std::make_unique<CInstallTask>(
            m_session.PackagePath, address,
            [this](Ipv4Address typed, InstallStatus& status) { return Identify(typed, status); }, makeClient);
    } else {
        if (!record->IsSupported()) {
            Finish(&*record, address, UnsupportedStatus(*record));
            return nullptr;
        }
        task = std::make_unique<CInstallTask>(m_session.PackagePath, *record, makeClient);
    }
    if (m_packageIdentity)
        task->SetPackageIdentity(*m_packageIdentity);
    if (m_bCheckOnly)
        task->SetCheckOnly();
    task->SetFinishedHook([this](const CInstallTask& finished) {
        DeviceOutcomeRow row;
        row.address = finished.Address();
        row.deviceName = finished.Record()->deviceName;
        row.status = finished.Status();
        row.installRan = finished.InstallRan();
        row.installResult = finished.InstallResult();
        row.cause = finished.Cause();
        row.serviceAnswered = finished.ServiceAnswered();
        if (finished.VersionBefore())
            row.versionBefore = Utf16ToUtf8(*finished.VersionBefore());
        Keep(row);
    });
    return task;
}

void InstallJob::RunTasks(const std::vector<std::unique_ptr<CInstallTask>>& tasks)
{
    if (m_bCancelled.load()) {
        WriteLog(u"InstallJob::Execute(): cancelled before the installation started\n");
        return;
    }
    for (const auto& task : tasks)
        m_workers.Add([item = task.get()] { item->Run(); });
    m_bQueued.store(true);
    // A huge MaxThreadCount would otherwise start that many threads
    // (2147483647 never finishes starting them) for a few devices.
    m_workers.SetThreadCount(JobWorkerCount(m_workers.ThreadCount(), tasks.size()));
    m_workers.Start();
    m_workers.Wait();
}

JobResult InstallJob::Execute()
{
    InstallOutcomeMap& outcomes = m_session.InstallOutcomeTable;
    outcomes.clear();
    ResetOutcomes();
    m_bExecuted.store(true);

    // No device is contacted with credentials it would receive altered.
    if (const std::optional<CredentialProblem> problem = ValidateCredentials()) {
        const std::u16string field = Utf8ToUtf16(CredentialFieldName(problem->field));
        WriteLog(u"InstallJob::Execute(): %s of %s cannot be represented in the code page; nothing installed\n",
                 field.c_str(), problem->address.ToU16String().c_str());
        for (const auto& [address, record] : m_deviceMap)
            Finish(record ? &*record : nullptr, address, STATUS_NOT_RUN);
        return OverallResult(outcomes);
    }
    // The package every device is to receive, when the front end did not
    // say which state of it that is.
    FileIdentity identity;
    if (!m_bCheckOnly && !m_packageIdentity && FileIdentityOfPath(PackagePathToNative(m_session.PackagePath), identity))
        m_packageIdentity = identity;

    // Workers touch only the kept rows and the report, never the session's
    // tables (filled below, after every worker has ended).
    std::vector<std::unique_ptr<CInstallTask>> tasks;
    for (const auto& [address, record] : m_deviceMap)
        if (std::unique_ptr<CInstallTask> task = MakeTask(address, record))
            tasks.push_back(std::move(task));
    if (!tasks.empty())
        RunTasks(tasks);

    for (const auto& task : tasks) {
        const Ipv4Address address = task->Address();
        std::optional<DeviceRecord>& selected = m_deviceMap[address];
        {
            std::lock_guard<std::mutex> lock(m_recordLock);
            if (const DeviceRecord* identified = FindDeviceRecord(m_identified, address)) {
                // A typed address this run identified (installed on or not),
                // or any address a check looked up afresh.
                selected = *identified;
                PutDeviceRecord(m_session.DeviceTable, *identified);
            }
        }
        // A device whose task never ran (cancel, or no worker) is listed
        // as not started rather than left out of the result.
        if (task->Status() == STATUS_NOT_RUN)
            Finish(selected ? &*selected : nullptr, address, STATUS_NOT_RUN);
        else
            StoreOutcome(address, task->Status());
    }
    return OverallResult(outcomes);
}
