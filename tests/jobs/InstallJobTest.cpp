// The installation job against devices that refuse every connection: no
// simulator needed, each installation fails at once with a connection error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/LookupWaits.h"
#include "foundation/Settings.h"
#include "jobs/InstallJob.h"
#include "jobs/InstallerSession.h"
#include "platform/Sleep.h"
#include "platform/UdpSocket.h"
#include "tests/support/AddressLiteral.h"

namespace {

class InstallJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes the job's sleeps return at once; TearDown restores them.
        SetSleepHookForTesting([](uint32_t) {});
        // The process id in the name keeps concurrent test processes from sharing one package
        // file.
        m_packageFile = std::string("/tmp/vx_jobs_test_") + std::to_string(::getpid()) + ".bin";
        std::ofstream(m_packageFile, std::ios::binary) << std::string(1000, 'x');
        PackagePath = std::u16string(m_packageFile.begin(), m_packageFile.end());
    }
    void TearDown() override
    {
        SetSleepHookForTesting(nullptr);
        std::remove(m_packageFile.c_str());
    }

    // A device record in DeviceTable. Nothing listens on 127.14.0.x port
    // 80, so an installation fails to connect.
    DeviceRecord AddDevice(Ipv4Address address, bool supported)
    {
        // The name "Device <address>" lets tests check that names reach reports and summaries. The
        // flag picks a Supported or UnsupportedModel verdict.
        DeviceRecord record;
        record.address = address;
        record.deviceName = "Device " + address.ToString();
        record.verdict = supported ? IdentifyVerdict::Supported : IdentifyVerdict::UnsupportedModel;
        PutDeviceRecord(DeviceTable, record);
        return record;
    }
    void Select(Ipv4Address address, const std::u16string& id = u"admin")
    {
        // The PIN "pin-<address>" differs for each device, so MakeClient's credentials can be
        // matched to the right device.
        SelectionTable[address] = DeviceCredentials {id, u"pin-" + address.ToU16String(), u""};
    }

    // Collects the finished reports of a job, in the order they came.
    struct Reports {
        // Guards outcomes, since the callback may run on several workers at once.
        std::mutex mutex;
        std::vector<DeviceOutcomeRow> outcomes;
        void Attach(InstallJob& job)
        {
            job.SetDeviceFinishedCallback([this](const DeviceOutcomeRow& outcome) {
                std::lock_guard<std::mutex> lock(mutex);
                outcomes.push_back(outcome);
            });
        }
    };

    // A fresh session per test; the names are the session's members.
    InstallerSession session;
    DeviceRecordMap& DeviceTable = session.DeviceTable;
    SelectionMap& SelectionTable = session.SelectionTable;
    InstallOutcomeMap& InstallOutcomeTable = session.InstallOutcomeTable;
    std::u16string& PackagePath = session.PackagePath;

    int32_t m_workers = DEFAULT_MAX_THREAD_COUNT;  // what the front end passes
    std::string m_packageFile;
};

TEST_F(InstallJobTest, CollectCopiesSelectionAndBorrowsRecords)
{
    // One known record and one typed address: DeviceMap holds a copy of the record for the first
    // and an empty optional for the second.
    const DeviceRecord known = AddDevice("127.14.0.1"_ip, true);
    Select("127.14.0.1"_ip);
    Select("127.14.0.99"_ip);
    InstallJob job(session, m_workers);
    job.CollectSelectedDevices();
    ASSERT_EQ(job.DeviceCount(), 2u);
    EXPECT_EQ(job.DeviceMap().at("127.14.0.1"_ip), known);
    EXPECT_FALSE(job.DeviceMap().at("127.14.0.99"_ip));

    // Collecting again replaces what the job held instead of adding to it.
    SelectionTable.clear();
    job.CollectSelectedDevices();
    EXPECT_EQ(job.DeviceCount(), 0u);
}

TEST_F(InstallJobTest, NothingSelectedSucceedsWithAnEmptyTable)
{
    // A status left over from an earlier run. Execute clears the table even when nothing is
    // selected, and a run with no devices counts as AllSucceeded.
    InstallOutcomeTable["127.14.0.50"_ip] = STATUS_AUTH_FAILED;  // from an earlier run
    InstallJob job(session, m_workers);
    job.CollectSelectedDevices();
    EXPECT_EQ(job.Execute(), JobResult::AllSucceeded);
    EXPECT_TRUE(InstallOutcomeTable.empty());
}

TEST_F(InstallJobTest, UnsupportedDeviceIsNeverInstalled)
{
    AddDevice("127.14.0.3"_ip, false);
    Select("127.14.0.3"_ip);
    InstallJob job(session, m_workers);
    Reports reports;
    reports.Attach(job);
    job.CollectSelectedDevices();
    // HasRun stays false and Rows stays empty until Execute runs.
    EXPECT_FALSE(job.HasRun());
    EXPECT_TRUE(job.Rows().empty());
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_TRUE(job.HasRun());
    EXPECT_EQ(InstallOutcomeTable, (InstallOutcomeMap {{"127.14.0.3"_ip, STATUS_NOT_SUPPORTED}}));
    ASSERT_EQ(reports.outcomes.size(), 1u);
    EXPECT_EQ(reports.outcomes[0].status, STATUS_NOT_SUPPORTED);
    // An unsupported device is reported without any install attempt, named from its record.
    EXPECT_FALSE(reports.outcomes[0].installRan);
    EXPECT_EQ(reports.outcomes[0].deviceName, "Device 127.14.0.3");

    // The job keeps what it reported, and words its one message from it.
    const std::vector<DeviceOutcomeRow> rows = job.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(job.Counts().failed, 1u);
    EXPECT_EQ(job.Result(), JobResult::SomeFailed);
    // Code SomeFailed words the list of unsupported devices; a code not handled here, 100, gives
    // only the general failure text.
    EXPECT_TRUE(job.ResultMessage(static_cast<int>(JobResult::SomeFailed), Language::English).text ==
                u"The following device(s) are not supported:\nDevice 127.14.0.3 (127.14.0.3)");
    EXPECT_TRUE(job.ResultMessage(100, Language::English).text == u"Setup failed.");
}

TEST_F(InstallJobTest, OneWorkerInstallsInAddressTextOrder)
{
    m_workers = 1;
    AddDevice("127.14.0.2"_ip, true);
    AddDevice("127.14.0.12"_ip, true);
    AddDevice("127.14.0.100"_ip, true);
    Select("127.14.0.2"_ip, u"second");
    Select("127.14.0.12"_ip);
    Select("127.14.0.100"_ip);
    InstallJob job(session, m_workers);
    Reports reports;
    reports.Attach(job);
    job.CollectSelectedDevices();
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);

    ASSERT_EQ(reports.outcomes.size(), 3u);
    EXPECT_EQ(reports.outcomes[0].address, "127.14.0.100"_ip);
    EXPECT_EQ(reports.outcomes[1].address, "127.14.0.12"_ip);
    EXPECT_EQ(reports.outcomes[2].address, "127.14.0.2"_ip);
    for (const DeviceOutcomeRow& outcome : reports.outcomes) {
        EXPECT_TRUE(outcome.installRan);
        // Nothing listens on port 80, so every install ends as an HTTP failure mapped to
        // STATUS_CONNECT_FAILED.
        EXPECT_EQ(outcome.installResult, InstallResult::HttpFailure);
        EXPECT_EQ(outcome.status, STATUS_CONNECT_FAILED);
    }
    EXPECT_EQ(InstallOutcomeTable.size(), 3u);
    // Each installation's client is made with its device's credentials.
    const std::unique_ptr<OVDevice> client = job.MakeClient("127.14.0.2"_ip);
    EXPECT_TRUE(client->m_strAddress == u"127.14.0.2");
    EXPECT_TRUE(client->m_credentials.adminId == u"second");
    EXPECT_TRUE(client->m_credentials.adminPin == u"pin-127.14.0.2");
    EXPECT_EQ(client->m_bHasCredentials, 1);
}

TEST_F(InstallJobTest, CancelBeforeExecuteRunsNoInstallation)
{
    // Both passes share the session; re-adding the same records and selections overwrites them.
    for (int32_t workers : {1, 2}) {
        SCOPED_TRACE(workers);
        m_workers = workers;
        AddDevice("127.14.0.4"_ip, true);
        AddDevice("127.14.0.5"_ip, true);
        Select("127.14.0.4"_ip);
        Select("127.14.0.5"_ip);
        InstallJob job(session, m_workers);
        Reports reports;
        reports.Attach(job);
        job.CollectSelectedDevices();
        // Cancelling before Execute means no worker takes any device, so the queue still holds
        // both. Each device is still reported as not run.
        job.Cancel();
        EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
        EXPECT_EQ(job.QueuedCount(), 2u);  // neither was taken up
        EXPECT_EQ(InstallOutcomeTable,
                  (InstallOutcomeMap {{"127.14.0.4"_ip, STATUS_NOT_RUN}, {"127.14.0.5"_ip, STATUS_NOT_RUN}}));
        ASSERT_EQ(reports.outcomes.size(), 2u);
        for (const DeviceOutcomeRow& outcome : reports.outcomes) {
            EXPECT_FALSE(outcome.installRan);
            EXPECT_EQ(outcome.status, STATUS_NOT_RUN);
        }
    }
}

TEST_F(InstallJobTest, CancelDuringFirstInstallationLeavesTheOthersNotRun)
{
    m_workers = 1;
    for (Ipv4Address address : {"127.14.0.6"_ip, "127.14.0.7"_ip, "127.14.0.8"_ip}) {
        AddDevice(address, true);
        Select(address);
    }
    InstallJob job(session, m_workers);
    std::vector<Ipv4Address> installed;
    std::size_t queuedAtCancel = 0;
    // The cancel arrives while the first device's task is still on the worker.
    job.SetDeviceFinishedCallback([&](const DeviceOutcomeRow& outcome) {
        // The callback runs on the single worker after the first install. Cancelling there stops
        // the two devices still queued, and QueuedCount counts them as 2.
        if (outcome.installRan) {
            installed.push_back(outcome.address);
            job.Cancel();
            queuedAtCancel = job.QueuedCount();
        }
    });
    job.CollectSelectedDevices();
    EXPECT_EQ(job.QueuedCount(), 3u);
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_EQ(installed, std::vector<Ipv4Address> {"127.14.0.6"_ip});
    // The two that never start, as the progress counts them.
    EXPECT_EQ(queuedAtCancel, 2u);
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.0.6"_ip, STATUS_CONNECT_FAILED},
                                  {"127.14.0.7"_ip, STATUS_NOT_RUN},
                                  {"127.14.0.8"_ip, STATUS_NOT_RUN}}));
}

TEST_F(InstallJobTest, CancelFromAnotherThreadWhileRunning)
{
    m_workers = 2;
    // Eight devices and two workers give the cancel a chance to land while installs are still
    // queued.
    for (int i = 20; i < 28; ++i) {
        const Ipv4Address address = *Ipv4Address::Parse("127.14.0." + std::to_string(i));
        AddDevice(address, true);
        Select(address);
    }
    InstallJob job(session, m_workers);
    job.CollectSelectedDevices();
    // The cancel races Execute, so a device may either have failed to connect or never started.
    // Either way, all eight must get an entry.
    std::thread canceller([&job] { job.Cancel(); });
    const JobResult result = job.Execute();
    canceller.join();
    // Whatever ran got its outcome; every other device is listed as not run.
    EXPECT_EQ(result, JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable.size(), 8u);
    for (const auto& [address, status] : InstallOutcomeTable)
        EXPECT_TRUE(status == STATUS_CONNECT_FAILED || status == STATUS_NOT_RUN);
}

// A search empties DeviceTable; a job made before keeps the records it
// holds, and its installation still runs on them.
TEST_F(InstallJobTest, RecordsOutliveAClearedDeviceTable)
{
    AddDevice("127.14.0.40"_ip, true);
    Select("127.14.0.40"_ip);
    InstallJob job(session, m_workers);
    Reports reports;
    reports.Attach(job);
    job.CollectSelectedDevices();
    // The job made its own copies at collection, so clearing the table afterwards does not stop
    // the installation.
    ClearDeviceTable(DeviceTable);
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable, (InstallOutcomeMap {{"127.14.0.40"_ip, STATUS_CONNECT_FAILED}}));
    ASSERT_EQ(reports.outcomes.size(), 1u);
    EXPECT_TRUE(reports.outcomes[0].installRan);
}

// Once cancelled, the job does not look typed addresses up any more: each
// could cost seconds of waiting for a device that does not answer.
TEST_F(InstallJobTest, CancelStopsLookingUpTypedAddresses)
{
    // Short waits in case a lookup did start; with the cancel coming before Execute, none should.
    GetLookupWaits().ostraReplyMs = 100;
    GetLookupWaits().snmpAttemptMs = 50;
    AddDevice("127.14.0.41"_ip, true);
    Select("127.14.0.41"_ip);
    Select("127.14.0.42"_ip);
    Select("127.14.0.43"_ip);
    InstallJob job(session, m_workers);
    Reports reports;
    reports.Attach(job);
    job.CollectSelectedDevices();
    job.Cancel();
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    GetLookupWaits().Reset();
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.0.41"_ip, STATUS_NOT_RUN},
                                  {"127.14.0.42"_ip, STATUS_NOT_RUN},
                                  {"127.14.0.43"_ip, STATUS_NOT_RUN}}));
    // No lookup ran, so the typed address left no record behind.
    EXPECT_EQ(DeviceTable.count("127.14.0.42"_ip), 0u);  // never looked up
    ASSERT_EQ(reports.outcomes.size(), 3u);
    for (const DeviceOutcomeRow& outcome : reports.outcomes)
        EXPECT_EQ(outcome.status, STATUS_NOT_RUN);
}

// Typed addresses are identified on the workers: as many lookups at once
// as there are workers, never more.
TEST_F(InstallJobTest, TypedAddressesAreLookedUpInParallelUpToTheWorkerCount)
{
    // Three workers and seven typed addresses, none of them known.
    m_workers = 3;
    for (int i = 1; i <= 7; ++i)
        Select(*Ipv4Address::Parse("127.14.3." + std::to_string(i)));
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    int most = 0;
    InstallJob job(session, m_workers);
    // Each lookup waits until the workers are all looking up (or 5 s).
    job.SetLookupForTesting([&](Ipv4Address, std::optional<DeviceRecord>&) {
        // Each lookup waits until three are in flight at once, or 5 s pass. If lookups ran one at
        // a time, most would stay at 1; more than three at once would push it above 3.
        std::unique_lock<std::mutex> lock(mutex);
        most = std::max(most, ++inFlight);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return most >= 3; });
        --inFlight;
        // An unidentified address, with no record, is reported as STATUS_CONNECT_FAILED.
        return PrinterInfoResult::NotIdentified;
    });
    job.CollectSelectedDevices();
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(InstallOutcomeTable.size(), 7u);
    for (const auto& [address, status] : InstallOutcomeTable)
        EXPECT_EQ(status, STATUS_CONNECT_FAILED);
}

// A device identified early is installed on while others are still being
// looked up.
TEST_F(InstallJobTest, InstallationStartsBeforeTheLastLookupEnds)
{
    // Two workers, so one can install while the other is still in a lookup.
    m_workers = 2;
    Select("127.14.3.11"_ip);  // identified at once
    Select("127.14.3.12"_ip);  // its lookup waits for the installation above
    std::mutex mutex;
    std::condition_variable changed;
    bool installed = false;
    bool installedDuringLookup = false;
    InstallJob job(session, m_workers);
    job.SetDeviceFinishedCallback([&](const DeviceOutcomeRow& outcome) {
        std::lock_guard<std::mutex> lock(mutex);
        installed = installed || outcome.installRan;
        changed.notify_all();
    });
    job.SetLookupForTesting([&](Ipv4Address address, std::optional<DeviceRecord>& record) {
        if (address == "127.14.3.12"_ip) {
            std::unique_lock<std::mutex> lock(mutex);
            installedDuringLookup = changed.wait_for(lock, std::chrono::seconds(5), [&] { return installed; });
            return PrinterInfoResult::NotIdentified;
        }
        record = DeviceRecord {};
        record->address = address;
        record->deviceName = "Early";
        record->verdict = IdentifyVerdict::Supported;
        return PrinterInfoResult::Identified;
    });
    job.CollectSelectedDevices();
    job.Execute();
    EXPECT_TRUE(installedDuringLookup);
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.3.11"_ip, STATUS_CONNECT_FAILED}, {"127.14.3.12"_ip, STATUS_CONNECT_FAILED}}));
    // The identified record reaches DeviceTable, for the summary.
    ASSERT_EQ(DeviceTable.count("127.14.3.11"_ip), 1u);
    // The name set in the hook shows the looked-up record was stored in DeviceTable.
    EXPECT_EQ(DeviceTable.at("127.14.3.11"_ip).deviceName, "Early");
}

// A cancel while devices that never answer are being looked up: the lookups
// under way give up, the rest never start, and every device is reported.
TEST_F(InstallJobTest, CancelDuringLookupsEndsPromptlyWithEveryDeviceReported)
{
    // Silent devices: bound, never answering, on the OSTRA and SNMP ports.
    constexpr uint16_t kSilentSnmpPort = 16161;
    // Two bound UDP sockets per device, on port 47545 and the test's SNMP port, both never read.
    // Requests sent to them get no reply at all.
    std::vector<UdpSocket> silent(8);
    for (int i = 0; i < 4; ++i) {
        uint32_t host = 0;
        ASSERT_TRUE(ParseIPv4Address("127.14.5." + std::to_string(i + 1), host));
        ASSERT_TRUE(silent[2 * i].Create() && silent[2 * i].Bind(host, 47545));
        ASSERT_TRUE(silent[2 * i + 1].Create() && silent[2 * i + 1].Bind(host, kSilentSnmpPort));
        Select(*Ipv4Address::Parse("127.14.5." + std::to_string(i + 1)));
    }
    // Uncancelled, each lookup would wait at least 5 s.
    GetLookupWaits().ostraReplyMs = 5000;
    // SNMP lookups are sent to 16161 so the test can bind its silent socket there.
    GetLookupWaits().snmpPort = kSilentSnmpPort;
    m_workers = 2;
    InstallJob job(session, m_workers);
    Reports reports;
    reports.Attach(job);
    job.CollectSelectedDevices();
    // The cancel comes after 300 ms, while both workers are inside lookups that would otherwise
    // each wait 5 s.
    std::thread canceller([&job] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        job.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    GetLookupWaits().Reset();
    // Finishing under 3 s, below even one 5 s wait, shows the lookups under way gave up on cancel.
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    // All four are not run, including the two whose lookups had started.
    EXPECT_EQ(InstallOutcomeTable.size(), 4u);
    for (const auto& [address, status] : InstallOutcomeTable)
        EXPECT_EQ(status, STATUS_NOT_RUN);
    EXPECT_EQ(reports.outcomes.size(), 4u);
}

}  // namespace

TEST(JobWorkerCountTest, BoundedByDevicesAndTheCap)
{
    // The expected worker count is the setting limited to the number of tasks, at least 1 and at
    // most 256. For example, 100000 with 1000 tasks gives 256, 16 with 3 tasks gives 3, and -1 or
    // 0 gives 1.
    struct Case {
        int32_t setting;
        std::size_t tasks;
        int32_t expected;
    } const cases[] = {
        {2, 10, 2}, {16, 3, 3}, {2147483647, 1, 1}, {100000, 1000, 256},
        {-1, 5, 1}, {0, 5, 1},  {300, 300, 256},    {256, 1000, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobWorkerCount(c.setting, c.tasks), c.expected) << c.setting << " / " << c.tasks;
}

TEST_F(InstallJobTest, HugeThreadSettingStartsOneWorkerPerDevice)
{
    // 2147483647 workers would never finish starting.
    m_workers = 2147483647;
    // Two devices, so the huge setting comes down to two workers.
    AddDevice("127.14.0.7"_ip, true);
    AddDevice("127.14.0.8"_ip, true);
    Select("127.14.0.7"_ip);
    Select("127.14.0.8"_ip);
    InstallJob job(session, m_workers);
    job.CollectSelectedDevices();
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_EQ(job.WorkerCount(), 2);
    EXPECT_EQ(InstallOutcomeTable.size(), 2u);
}

TEST_F(InstallJobTest, CredentialTheCodePageCannotCarryIsRefusedBeforeAnyDevice)
{
    // The C locale's code page is ASCII: "pïn" would go out as "p?n".
    setlocale(LC_ALL, "C");
    // The C locale was set just above, so its code page cannot carry the second device's "ï".
    AddDevice("127.14.0.20"_ip, true);
    AddDevice("127.14.0.21"_ip, true);
    Select("127.14.0.20"_ip);
    // Sets a PIN with a non-ASCII character directly, bypassing Select's ASCII PIN.
    SelectionTable["127.14.0.21"_ip] = DeviceCredentials {u"admin", u"p\u00efn", u""};
    InstallJob job(session, m_workers);
    Reports reports;
    reports.Attach(job);
    job.CollectSelectedDevices();
    // Names the failing device and which field failed, before any device is contacted.
    const std::optional<CredentialProblem> problem = job.ValidateCredentials();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->address, "127.14.0.21"_ip);
    EXPECT_EQ(problem->field, CredentialField::AdminPin);

    // Execute refuses the whole run: both devices, including the one with valid credentials, are
    // reported not run with no install attempt.
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.0.20"_ip, STATUS_NOT_RUN}, {"127.14.0.21"_ip, STATUS_NOT_RUN}}));
    ASSERT_EQ(reports.outcomes.size(), 2u);
    for (const DeviceOutcomeRow& outcome : reports.outcomes)
        EXPECT_FALSE(outcome.installRan);

    // An ASCII credential and an empty one pass.
    SelectionTable["127.14.0.21"_ip] = DeviceCredentials {u"admin", u"pin", u""};
    // The job holds its own copy of the selection, so it must collect again to see the new PIN.
    job.CollectSelectedDevices();
    EXPECT_FALSE(job.ValidateCredentials().has_value());
}
