#include "jobs/InstallJob.h"

#include <memory>
#include <vector>

#include "discovery/PrinterInfo.h"
#include "jobs/DeviceOutcomeRow.h"
#include "foundation/Log.h"
#include "jobs/InstallTask.h"

InstallJob::InstallJob(InstallerSession& session) : m_session(session) {}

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

void InstallJob::Cancel()
{
    m_bCancelled.store(true);
    m_taskQueue.Stop();
}

void InstallJob::StoreOutcome(const std::u16string& address, int32_t status)
{
    m_session.InstallOutcomeTable[address] = status;
}

void InstallJob::ReportFinished(const InstallDeviceOutcome& outcome)
{
    if (!m_deviceFinished)
        return;
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_deviceFinished(outcome);
}

JobResult InstallJob::Execute()
{
    InstallOutcomeMap& outcomes = m_session.InstallOutcomeTable;
    outcomes.clear();
    std::vector<std::unique_ptr<CInstallTask>> tasks;

    for (auto& [address, entry] : m_deviceMap) {
        DeviceRecordPtr record = entry;
        if (record == nullptr) {
            // After a cancel a typed address is not looked up any more: a
            // device that does not answer would hold the run for seconds.
            if (m_bCancelled.load()) {
                StoreOutcome(address, STATUS_NOT_RUN);
                ReportFinished({address, STATUS_NOT_RUN, false, InstallResult::Succeeded});
                continue;
            }
            const PrinterInfoResult lookup = GetPrinterInfoForAddress(m_session.DeviceTable, address, record);
            // Anything but "no answer" keeps the device listed as failed
            // until its installation replaces the outcome, so a device that
            // never installs can never count as a success.
            StoreOutcome(address, lookup == PrinterInfoResult::NotIdentified ? STATUS_CONNECT_FAILED : STATUS_PENDING);
            if (record == nullptr) {
                ReportFinished({address, outcomes[address], false, InstallResult::Succeeded});
                continue;
            }
            entry = record;
        }
        if (!record->supported || record->client == nullptr) {
            StoreOutcome(address, STATUS_NOT_SUPPORTED);
            ReportFinished({address, STATUS_NOT_SUPPORTED, false, InstallResult::Succeeded});
            continue;
        }
        auto credentials = m_credentialMap.find(address);
        if (credentials != m_credentialMap.end())
            record->client->SetCredentials(credentials->second);
        record->client->SetProgressObserver(m_pProgressObserver);

        auto task = std::make_unique<CInstallTask>(m_session.PackagePath, record);
        task->SetFinishedHook([this](const CInstallTask& finished) {
            ReportFinished({finished.Record()->address, finished.Status(), true, finished.InstallResult()});
        });
        m_taskQueue.AddTask(task.get());
        tasks.push_back(std::move(task));
    }

    if (!tasks.empty()) {
        if (m_bCancelled.load()) {
            WriteLog(u"InstallJob::Execute(): cancelled before the installation started\n");
        } else {
            m_taskQueue.Start();
            std::lock_guard<std::mutex> threads(m_taskQueue.ThreadLock());
            m_taskQueue.CloseAllThreads();
        }
        for (const auto& task : tasks) {
            const DeviceRecordPtr& record = task->Record();
            record->client->SetProgressObserver(nullptr);
            // A device whose task never ran (cancel, or no worker) is listed
            // as not started rather than left out of the result.
            StoreOutcome(record->address, task->Status());
            if (task->Status() == STATUS_NOT_RUN)
                ReportFinished({record->address, STATUS_NOT_RUN, false, InstallResult::Succeeded});
        }
    }

    return OverallResult(outcomes);
}
