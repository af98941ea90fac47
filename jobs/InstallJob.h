#pragma once
// Installs the package on every selected device, several at a time, and
// classifies each device's outcome into InstallOutcomeTable.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallStatus.h"
#include "jobs/TaskQueue.h"
#include "protocol/DeviceCredentials.h"
#include "protocol/OVDevice.h"

// The final outcome of one selected device, as reported to a front end.
struct InstallDeviceOutcome {
    std::u16string address;
    int32_t status = STATUS_NOT_RUN;
    bool installRan = false;  // InstallOV was called on the device
    int installResult = 0;    // its raw result, when installRan
};

class InstallJob {
public:
    // Called once per selected device when its outcome is final: from a
    // worker thread for an installation, from the thread running Execute
    // otherwise. Calls are serialised; the callback must not call Execute.
    using DeviceFinishedCallback = std::function<void(const InstallDeviceOutcome& outcome)>;

    // The task queue takes its worker count from the setting in force now.
    InstallJob();
    ~InstallJob() = default;
    InstallJob(const InstallJob&) = delete;
    InstallJob& operator=(const InstallJob&) = delete;

    // Copies SelectionTable and looks each address up in DeviceTable (a null
    // record when there is none yet).
    void CollectSelectedDevices();
    std::size_t DeviceCount() const { return m_deviceMap.size(); }

    // Runs the job to its end on the calling thread. Returns 2 when every
    // stored outcome is STATUS_SUCCEEDED, otherwise 1. Run it at most once.
    int Execute();
    // Any thread: installations running go to their end, the others never
    // start, also when the cancel comes before the workers have started.
    void Cancel();
    bool IsCancelled() const { return m_bCancelled.load(); }

    // Optional, not owned; must outlive Execute. Handed to each device's
    // client for the run and taken back afterwards.
    void SetProgressObserver(InstallProgressObserver* observer) { m_pProgressObserver = observer; }
    void SetDeviceFinishedCallback(DeviceFinishedCallback callback) { m_deviceFinished = std::move(callback); }

    const DeviceRecordMap& DeviceMap() const { return m_deviceMap; }

private:
    void StoreOutcome(const std::u16string& address, int32_t status);
    void ReportFinished(const InstallDeviceOutcome& outcome);

    DeviceRecordMap m_deviceMap;                               // records borrowed from DeviceTable
    std::map<std::u16string, DeviceCredentials> m_credentialMap;
    CTaskQueue m_taskQueue;
    std::atomic<bool> m_bCancelled{false};
    InstallProgressObserver* m_pProgressObserver = nullptr;
    DeviceFinishedCallback m_deviceFinished;
    std::mutex m_callbackLock;  // serialises m_deviceFinished
};
