#pragma once
// Installs the package on every selected device, several at a time, and
// classifies each device's outcome into InstallOutcomeTable; or, as a
// check, only finds out whether each device would take it. The job keeps
// the final outcome of each device (rows, counts, overall result, and each
// row in words), so the front ends read them from it and collect none of
// their own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "discovery/PrinterInfo.h"
#include "foundation/StringTable.h"
#include "jobs/CredentialCheck.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/InstallStatus.h"
#include "jobs/InstallerSession.h"
#include "jobs/JobOutcomes.h"
#include "jobs/SelectionTable.h"
#include "jobs/SetupSummary.h"
#include "jobs/WorkerPool.h"
#include "platform/FileIdentity.h"
#include "protocol/DeviceCredentials.h"
#include "protocol/OVDevice.h"

// The most workers a job starts, whatever MaxThreadCount says (the same cap
// as the command line's --threads).
constexpr int32_t kMaxJobWorkers = 256;

// Workers for a run of `tasks` installations: the setting, but never more
// than there are installations nor more than kMaxJobWorkers, and at least 1.
int32_t JobWorkerCount(int32_t setting, std::size_t tasks);

// The outcome of a device that will not be installed on: STATUS_NOT_SUPPORTED,
// or STATUS_CONNECT_FAILED when its installer service did not answer.
InstallStatus UnsupportedStatus(const DeviceRecord& record);

class CInstallTask;

class InstallJob {
public:
    // Identifies one typed address (GetPrinterInfoForAddress without the
    // table); called on the workers, several at a time.
    using LookupFunction = std::function<PrinterInfoResult(Ipv4Address address, std::optional<DeviceRecord>& record)>;
    // The selected devices with their records (none while an address is
    // not identified), in the order the run takes them up.
    using SelectedDeviceMap = std::map<Ipv4Address, std::optional<DeviceRecord>, AddressTextOrder>;

    // Called once per selected device with its row when its outcome is
    // final: from a worker thread for an installation, from the thread
    // running Execute otherwise. Calls are serialised; the callback must not
    // call Execute.
    using DeviceFinishedCallback = std::function<void(const DeviceOutcomeRow& row)>;

    // workers: how many installations run at once at most (the front end's
    // MaxThreadCount or --threads); Execute never starts more than there are
    // installations nor more than kMaxJobWorkers. The session holds the
    // job's inputs and receives its outcomes; it must outlive the job.
    InstallJob(InstallerSession& session, int32_t workers);
    ~InstallJob() = default;
    InstallJob(const InstallJob&) = delete;
    InstallJob& operator=(const InstallJob&) = delete;

    // Copies the session's SelectionTable and looks each address up in its
    // DeviceTable (no record when there is none yet). The job keeps copies
    // of the records it found.
    void CollectSelectedDevices();
    std::size_t DeviceCount() const { return m_deviceMap.size(); }

    // The first selected device (in address text order) with a credential
    // that the locale's code page cannot represent, if any. Front ends call
    // it after CollectSelectedDevices to refuse the run; Execute refuses too.
    std::optional<CredentialProblem> ValidateCredentials() const;

    // Runs the job to its end on the calling thread and stores the outcomes
    // in the session's InstallOutcomeTable. Run it at most once. Typed
    // addresses without a record are identified on the workers, as many at
    // a time as there are workers, each installed on as soon as it is
    // identified.
    JobResult Execute();
    // Any thread: installations running go to their end, the others never
    // start, also when the cancel comes before the workers have started;
    // typed addresses not yet looked up are not looked up any more, and
    // lookups under way give up within about a second.
    void Cancel();
    bool IsCancelled() const { return m_bCancelled.load(); }

    // Optional, not owned; must outlive Execute. Handed to each device's
    // client for its installation.
    void SetProgressObserver(InstallProgressObserver* observer) { m_pProgressObserver = observer; }
    void SetDeviceFinishedCallback(DeviceFinishedCallback callback) { m_deviceFinished = std::move(callback); }
    // The package as it was when the front end hashed it. Without it,
    // Execute takes the package's identity when it starts. Installations
    // that send a package which no longer has it fail with a package error.
    void SetPackageIdentity(const FileIdentity& identity) { m_packageIdentity = identity; }
    // A device that already runs this application version, enabled, is
    // sent nothing and ends STATUS_UP_TO_DATE. Empty (the default): every
    // device is installed on. Set before Execute.
    void SetUpToDateVersion(const std::u16string& version) { m_strUpToDateVersion = version; }
    // A check instead of an installation: every selected address is looked
    // up afresh, logged in to and its application list read; nothing is
    // uploaded. A device that would be installed on ends STATUS_PENDING
    // (STATUS_UP_TO_DATE when it runs the up-to-date version); one that
    // answers no lookup, STATUS_CONNECT_FAILED. A check under way goes to
    // its end after Cancel. Set before Execute.
    void SetCheckOnly(bool checkOnly) { m_bCheckOnly = checkOnly; }
    bool IsCheckOnly() const { return m_bCheckOnly; }
    // The client for one device's installation: its address, its
    // credentials, this job's observer and up-to-date version. Each task
    // makes its own when it starts and drops it when it ends.
    std::unique_ptr<OVDevice> MakeClient(Ipv4Address address) const;
    // Replaces the lookup of typed addresses (tests).
    void SetLookupForTesting(LookupFunction lookup) { m_lookup = std::move(lookup); }

    // Complete once Execute has returned; during a run it lacks the
    // records of typed addresses (FindRecord has them).
    const SelectedDeviceMap& DeviceMap() const { return m_deviceMap; }
    // Any thread, also during Execute: the record of a selected address,
    // none while it is not (or cannot be) identified.
    std::optional<DeviceRecord> FindRecord(Ipv4Address address) const;
    // Any thread: selected devices no worker has taken up yet; after Cancel
    // these never start. Before Execute has queued its installations, every
    // selected device counts.
    std::size_t QueuedCount();
    // The workers the last Execute asked its queue for.
    int32_t WorkerCount() const { return m_workers.ThreadCount(); }

    // Whether Execute has run: the outcomes below are those of this run
    // only, and empty before it.
    bool HasRun() const { return m_bExecuted.load(); }
    // Every selected device in address text order, with its final outcome
    // (STATUS_NOT_RUN for one the run never reached).
    std::vector<DeviceOutcomeRow> Rows() const { return m_outcomes.Rows(); }
    OutcomeCounts Counts() const { return m_outcomes.Counts(); }
    JobResult Result() const { return m_outcomes.Result(); }
    const JobOutcomes& Outcomes() const { return m_outcomes; }
    // Any thread: a row of this run in words (DeviceRow, with the record
    // the run knows for the device).
    ReportRow RowInWords(const DeviceOutcomeRow& row, const RowWording& wording) const
    {
        const std::optional<DeviceRecord> record = FindRecord(row.address);
        return DeviceRow(row, record ? &*record : nullptr, wording);
    }
    // The one message that reports the run, for the result the runner
    // passed on (a JobResult, or 100 when the run never started).
    SetupMessage ResultMessage(int runnerResult, Language language) const;

private:
    void StoreOutcome(Ipv4Address address, InstallStatus status);
    // Stores a final outcome, keeps it and reports it.
    void Finish(const DeviceRecord* record, Ipv4Address address, InstallStatus status);
    // Keeps and reports a row without storing it (any thread).
    void KeepRow(const DeviceRecord* record, Ipv4Address address, InstallStatus status);
    void Keep(const DeviceOutcomeRow& row);
    void ResetOutcomes();
    // The task for one selected device; null when it is finished already.
    std::unique_ptr<CInstallTask> MakeTask(Ipv4Address address, const std::optional<DeviceRecord>& record);
    // On a worker: identifies a typed address; its record when the device
    // is to be installed on.
    std::optional<DeviceRecord> Identify(Ipv4Address address, InstallStatus& status);
    void RunTasks(const std::vector<std::unique_ptr<CInstallTask>>& tasks);

    InstallerSession& m_session;
    SelectedDeviceMap m_deviceMap;
    SelectionMap m_credentialMap;
    WorkerPool m_workers;
    std::atomic<bool> m_bCancelled {false};
    std::atomic<bool> m_bExecuted {false};
    std::atomic<bool> m_bQueued {false};  // the tasks are in m_workers
    JobOutcomes m_outcomes;
    InstallProgressObserver* m_pProgressObserver = nullptr;
    DeviceFinishedCallback m_deviceFinished;
    std::mutex m_callbackLock;  // serialises Keep
    LookupFunction m_lookup;
    std::optional<FileIdentity> m_packageIdentity;
    std::u16string m_strUpToDateVersion;
    bool m_bCheckOnly = false;
    mutable std::mutex m_recordLock;  // guards m_identified
    DeviceRecordMap m_identified;     // typed addresses identified by this run
};
