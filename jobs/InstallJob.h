#pragma once
// Installs the package on every selected device, several at a time, and
// classifies each device's outcome into InstallOutcomeTable.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallStatus.h"
#include "jobs/InstallerSession.h"
#include "jobs/TaskQueue.h"
#include "protocol/DeviceCredentials.h"
#include "protocol/OVDevice.h"

// The overall result of a job; the numbers are the ones the front ends
// show (a run that never started is 100 there, a runner's value).
enum class JobResult : int {
    SomeFailed = 1,    // some stored outcome is not STATUS_SUCCEEDED
    AllSucceeded = 2,  // every stored outcome is STATUS_SUCCEEDED (or none)
};

// The most workers a job starts, whatever MaxThreadCount says (the same cap
// as the command line's --threads).
constexpr int32_t kMaxJobWorkers = 256;

// Workers for a run of `tasks` installations: the setting, but never more
// than there are installations nor more than kMaxJobWorkers, and at least 1.
int32_t JobWorkerCount(int32_t setting, std::size_t tasks);

// The final outcome of one selected device, as reported to a front end.
struct InstallDeviceOutcome {
    std::u16string address;
    int32_t status = STATUS_NOT_RUN;
    bool installRan = false;                                 // InstallOV was called on the device
    InstallResult installResult = InstallResult::Succeeded;  // its result, when installRan
};

// A credential that the locale's code page cannot carry: sent, it would
// reach the device altered ('?' in place of a character) and be refused.
struct CredentialProblem {
    std::u16string address;
    const char* field = "";  // "admin_id", "admin_pin" or "remote_pin"
};

class InstallJob {
public:
    // Called once per selected device when its outcome is final: from a
    // worker thread for an installation, from the thread running Execute
    // otherwise. Calls are serialised; the callback must not call Execute.
    using DeviceFinishedCallback = std::function<void(const InstallDeviceOutcome& outcome)>;

    // The task queue takes its worker count from the setting in force now.
    // The session holds the job's inputs and receives its outcomes; it must
    // outlive the job.
    explicit InstallJob(InstallerSession& session);
    ~InstallJob() = default;
    InstallJob(const InstallJob&) = delete;
    InstallJob& operator=(const InstallJob&) = delete;

    // Copies the session's SelectionTable and looks each address up in its
    // DeviceTable (a null record when there is none yet). The job holds the
    // records it found, so emptying DeviceTable cannot free them.
    void CollectSelectedDevices();
    std::size_t DeviceCount() const { return m_deviceMap.size(); }

    // The first selected device (in address text order) with a credential
    // that the locale's code page cannot represent, if any. Front ends call
    // it after CollectSelectedDevices to refuse the run; Execute refuses too.
    std::optional<CredentialProblem> ValidateCredentials() const;

    // Runs the job to its end on the calling thread and stores the outcomes
    // in the session's InstallOutcomeTable. Run it at most once.
    JobResult Execute();
    // Any thread: installations running go to their end, the others never
    // start, also when the cancel comes before the workers have started;
    // typed addresses not yet looked up are not looked up any more.
    void Cancel();
    bool IsCancelled() const { return m_bCancelled.load(); }

    // Optional, not owned; must outlive Execute. Handed to each device's
    // client for the run and taken back afterwards.
    void SetProgressObserver(InstallProgressObserver* observer) { m_pProgressObserver = observer; }
    void SetDeviceFinishedCallback(DeviceFinishedCallback callback) { m_deviceFinished = std::move(callback); }

    const DeviceRecordMap& DeviceMap() const { return m_deviceMap; }
    // The workers the last Execute asked its queue for.
    int32_t WorkerCount() const { return m_taskQueue.ThreadCount(); }

private:
    void StoreOutcome(const std::u16string& address, int32_t status);
    void ReportFinished(const InstallDeviceOutcome& outcome);

    InstallerSession& m_session;
    DeviceRecordMap m_deviceMap;  // shares the records of DeviceTable
    std::map<std::u16string, DeviceCredentials> m_credentialMap;
    CTaskQueue m_taskQueue;
    std::atomic<bool> m_bCancelled {false};
    InstallProgressObserver* m_pProgressObserver = nullptr;
    DeviceFinishedCallback m_deviceFinished;
    std::mutex m_callbackLock;  // serialises m_deviceFinished
};
