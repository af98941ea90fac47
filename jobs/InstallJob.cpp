#include "jobs/InstallJob.h"

#include <memory>
#include <vector>

#include "discovery/PrinterInfo.h"
#include "foundation/Log.h"
#include "jobs/InstallTask.h"
#include "platform/CodePage.h"

int32_t JobWorkerCount(int32_t setting, std::size_t tasks)
{
    std::size_t count = setting < 1 ? 1 : static_cast<std::size_t>(setting);
    if (count > tasks)
        count = tasks;
    if (count > static_cast<std::size_t>(kMaxJobWorkers))
        count = kMaxJobWorkers;
    return count < 1 ? 1 : static_cast<int32_t>(count);
}

InstallJob::InstallJob(InstallerSession& session, int32_t workers) : m_session(session), m_taskQueue(workers) {}

void InstallJob::CollectSelectedDevices()
{
    m_deviceMap.clear();
    m_credentialMap.clear();
    for (const auto& [address, credentials] : m_session.SelectionTable) {
        auto found = m_session.DeviceTable.find(address);
        m_deviceMap[address] = found != m_session.DeviceTable.end() ? found->second : nullptr;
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
    m_taskQueue.Stop();
}

void InstallJob::StoreOutcome(const std::u16string& address, InstallStatus status)
{
    m_session.InstallOutcomeTable[address] = status;
}

void InstallJob::Finish(const DeviceRecordPtr& record, const std::u16string& address, InstallStatus status,
                        bool installRan, InstallResult installResult)
{
    StoreOutcome(address, status);
    DeviceOutcomeRow row;
    row.address = address;
    row.status = status;
    row.installRan = installRan;
    row.installResult = installResult;
    if (record)
        row.deviceName = record->deviceName;
    Keep(row);
}

void InstallJob::Keep(const DeviceOutcomeRow& row)
{
    // The lock keeps the reports in the order the rows were kept.
    std::lock_guard<std::mutex> lock(m_callbackLock);
    const DeviceOutcomeRow kept = m_outcomes.Record(row);
    if (m_deviceFinished)
        m_deviceFinished(kept);
}

void InstallJob::ResetOutcomes()
{
    std::map<std::u16string, std::u16string> names;
    for (const auto& [address, record] : m_deviceMap)
        names[address] = record ? record->deviceName : std::u16string();
    m_outcomes.Reset(names);
}

SetupMessage InstallJob::ResultMessage(int runnerResult, Language language) const
{
    return BuildSetupResultMessage(runnerResult, m_outcomes.Statuses(), m_session.DeviceTable, language);
}

JobResult InstallJob::Execute()
{
    InstallOutcomeMap& outcomes = m_session.InstallOutcomeTable;
    outcomes.clear();
    ResetOutcomes();
    m_bExecuted.store(true);
    std::vector<std::unique_ptr<CInstallTask>> tasks;

    // No device is contacted with credentials it would receive altered.
    if (const std::optional<CredentialProblem> problem = ValidateCredentials()) {
        const std::u16string field(problem->field, problem->field + std::char_traits<char>::length(problem->field));
        WriteLog(u"InstallJob::Execute(): %s of %s cannot be represented in the code page; nothing installed\n",
                 field.c_str(), problem->address.c_str());
        for (const auto& [address, record] : m_deviceMap)
            Finish(record, address, STATUS_NOT_RUN);
        return OverallResult(outcomes);
    }

    for (auto& [address, entry] : m_deviceMap) {
        DeviceRecordPtr record = entry;
        if (record == nullptr) {
            // After a cancel a typed address is not looked up any more: a
            // device that does not answer would hold the run for seconds.
            if (m_bCancelled.load()) {
                Finish(nullptr, address, STATUS_NOT_RUN);
                continue;
            }
            const PrinterInfoResult lookup = GetPrinterInfoForAddress(m_session.DeviceTable, address, record);
            // Anything but "no answer" keeps the device listed as failed
            // until its installation replaces the outcome, so a device that
            // never installs can never count as a success.
            const InstallStatus looked =
                lookup == PrinterInfoResult::NotIdentified ? STATUS_CONNECT_FAILED : STATUS_PENDING;
            if (record == nullptr) {
                Finish(nullptr, address, looked);
                continue;
            }
            StoreOutcome(address, looked);
            entry = record;
        }
        if (!record->supported || record->client == nullptr) {
            Finish(record, address, STATUS_NOT_SUPPORTED);
            continue;
        }
        auto credentials = m_credentialMap.find(address);
        if (credentials != m_credentialMap.end())
            record->client->SetCredentials(credentials->second);
        record->client->SetProgressObserver(m_pProgressObserver);

        auto task = std::make_unique<CInstallTask>(m_session.PackagePath, record);
        task->SetFinishedHook([this](const CInstallTask& finished) {
            // Workers touch only the kept rows and the report, never the
            // session's table (filled below, after every worker has ended).
            DeviceOutcomeRow row;
            row.address = finished.Record()->address;
            row.deviceName = finished.Record()->deviceName;
            row.status = finished.Status();
            row.installRan = true;
            row.installResult = finished.InstallResult();
            Keep(row);
        });
        m_taskQueue.AddTask(task.get());
        tasks.push_back(std::move(task));
    }

    if (!tasks.empty()) {
        if (m_bCancelled.load()) {
            WriteLog(u"InstallJob::Execute(): cancelled before the installation started\n");
        } else {
            // A huge MaxThreadCount would otherwise start that many threads
            // (2147483647 never finishes starting them) for a few devices.
            m_taskQueue.SetThreadCount(JobWorkerCount(m_taskQueue.ThreadCount(), tasks.size()));
            m_taskQueue.Start();
            std::lock_guard<std::mutex> threads(m_taskQueue.ThreadLock());
            m_taskQueue.CloseAllThreads();
        }
        for (const auto& task : tasks) {
            const DeviceRecordPtr& record = task->Record();
            record->client->SetProgressObserver(nullptr);
            // A device whose task never ran (cancel, or no worker) is listed
            // as not started rather than left out of the result.
            if (task->Status() == STATUS_NOT_RUN)
                Finish(record, record->address, STATUS_NOT_RUN);
            else
                StoreOutcome(record->address, task->Status());
        }
    }

    return OverallResult(outcomes);
}
