// The installation job against simulated devices: every outcome a device
// can give, typed addresses that need a lookup, progress reports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "discovery/LookupWaits.h"
#include "foundation/Settings.h"
#include "jobs/InstallJob.h"
#include "jobs/InstallerSession.h"
#include "jobs/SetupSummary.h"
#include "platform/FileIdentity.h"
#include "platform/HttpRequest.h"
#include "platform/Sleep.h"
#include "support/DevSimProcess.h"
#include "tests/support/AddressLiteral.h"

namespace {

using vx::test::DevSimProcess;
using vx::test::DevSimProfile;
using vx::test::Fault;
using vx::test::FleetDevice;
using vx::test::TempDir;

// Widens each byte to one UTF-16 unit, which suits the ASCII addresses, PINs and paths these tests
// use.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Two full chunks of 30720 bytes plus 100 bytes leave a partial third chunk, which is why the
// observer test expects 3 chunks uploaded.
constexpr size_t kPackageBytes = 30720 * 2 + 100;  // three chunks

// The simulator rewrites its record after it has answered; wait until the
// record shows what the test expects (or give up after a few seconds).
Json::Value WaitForRecord(const DevSimProcess& devices, const std::string& address,
                          const std::function<bool(const Json::Value&)>& ready)
{
    // Reads the record up to 300 times, 10 ms apart, or about 3 s in all. It returns the last
    // record read even if ready never passed, so the caller's own EXPECT reports the mismatch.
    Json::Value record;
    for (int i = 0; i < 300; ++i) {
        record = devices.Record(address);
        if (ready(record))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return record;
}

class InstallJobDevSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Busy devices are asked again at once.
        SetSleepHookForTesting([](uint32_t) {});
        // Short, single-attempt lookup waits, so an address that nobody answers fails quickly.
        // TearDown resets these waits because they are shared by the whole process.
        LookupWaits& waits = GetLookupWaits();
        waits.ostraReplyMs = 300;
        waits.snmpAttemptMs = 300;
        waits.snmpAttempts = 1;
        // PackagePath is a reference into session, so this sets the session's package to a file of
        // kPackageBytes identical bytes.
        PackagePath = Wide(m_dir.Write("package.bin", std::string(kPackageBytes, '\x5a')));
    }
    void TearDown() override
    {
        // Restores the real sleep and the lookup waits. Both are global, and leaving them changed
        // would carry into later tests.
        SetSleepHookForTesting(nullptr);
        GetLookupWaits().Reset();
    }

    // A supported device record, as a search would have left it.
    void AddRecord(const std::string& address, const std::string& deviceName = "Vx-Device")
    {
        // A Supported record means the job installs on this address without looking it up first.
        DeviceRecord record;
        record.address = *Ipv4Address::Parse(address);
        record.deviceName = deviceName;
        record.productName = "Vx C3500";
        record.verdict = IdentifyVerdict::Supported;
        PutDeviceRecord(DeviceTable, record);
    }
    void Select(const std::string& address, const std::string& pin = "1234")
    {
        // Credentials are admin ID "admin", the given PIN and an empty third field. An address
        // selected without AddRecord is a typed address, which the job must look up.
        SelectionTable[*Ipv4Address::Parse(address)] = DeviceCredentials {u"admin", Wide(pin), u""};
    }

    JobResult RunJob(std::map<Ipv4Address, DeviceOutcomeRow>* reports = nullptr)
    {
        // The finished callback can run on several worker threads, hence the mutex. The map keeps
        // the last report per address.
        InstallJob job(session, m_workers);
        std::mutex mutex;
        if (reports) {
            job.SetDeviceFinishedCallback([&](const DeviceOutcomeRow& outcome) {
                std::lock_guard<std::mutex> lock(mutex);
                (*reports)[outcome.address] = outcome;
            });
        }
        // CollectSelectedDevices must run before Execute; it takes the selection and the known
        // records into the job.
        job.CollectSelectedDevices();
        return job.Execute();
    }

    // A fresh session per test; the names are the session's members.
    InstallerSession session;
    // These references are bound to the session's members, so they must be declared after session
    // to be initialised from it.
    DeviceRecordMap& DeviceTable = session.DeviceTable;
    SelectionMap& SelectionTable = session.SelectionTable;
    InstallOutcomeMap& InstallOutcomeTable = session.InstallOutcomeTable;
    std::u16string& PackagePath = session.PackagePath;

    TempDir m_dir;
    int32_t m_workers = DEFAULT_MAX_THREAD_COUNT;  // what the front end passes
};

TEST_F(InstallJobDevSimTest, EveryDeviceGetsItsOwnOutcome)
{
    struct Case {
        const char* address;
        const char* pin;
        DevSimProfile profile;
        int installResult;
        int32_t status;
    };
    // Seven devices, each given one fault and its expected install result and status. Two "stop"
    // faults, endcode 2 at chunk 2 and endcode 3, both give STATUS_NO_SPACE but different results
    // (6 and 5), so only installResult tells them apart.
    std::vector<Case> cases(7);
    cases[0] = {"127.14.1.1", "1234", {}, 0, STATUS_SUCCEEDED};
    cases[1] = {"127.14.1.2", "9999", {}, 1, STATUS_AUTH_FAILED};
    cases[2] = {"127.14.1.3", "1234", {}, 4, STATUS_FORMAT_UNSUPPORTED};
    cases[2].profile.faults.append(Fault("getInstallStatus", "stop", {{"endcode", 4}}));
    cases[3] = {"127.14.1.4", "1234", {}, 6, STATUS_NO_SPACE};
    cases[3].profile.faults.append(Fault("getInstallStatus", "stop", {{"endcode", 2}, {"chunk", 2}}));
    cases[4] = {"127.14.1.5", "1234", {}, 5, STATUS_NO_SPACE};
    cases[4].profile.faults.append(Fault("getInstallStatus", "stop", {{"endcode", 3}}));
    cases[5] = {"127.14.1.6", "1234", {}, -1, STATUS_INSTALL_FAILED};
    cases[5].profile.faults.append(Fault("install", "refuse", {{"errcode", 9}}));
    cases[6] = {"127.14.1.7", "1234", {}, -3, STATUS_CONNECT_FAILED};
    cases[6].profile.faults.append(Fault("install", "drop"));

    std::vector<FleetDevice> fleet;
    for (const Case& c : cases) {
        fleet.push_back({c.address, c.profile});
        AddRecord(c.address);
        Select(c.address, c.pin);
    }
    DevSimProcess devices(fleet);
    // Three workers for seven devices, so workers take several devices in turn and reports come
    // from several threads.
    m_workers = 3;

    std::map<Ipv4Address, DeviceOutcomeRow> reports;
    // Only the first case succeeds, so the run is SomeFailed. Every other device must still carry
    // its own status, not a shared one.
    EXPECT_EQ(RunJob(&reports), JobResult::SomeFailed);
    ASSERT_EQ(InstallOutcomeTable.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(InstallOutcomeTable[*Ipv4Address::Parse(c.address)], c.status);
        const DeviceOutcomeRow& report = reports[*Ipv4Address::Parse(c.address)];
        EXPECT_TRUE(report.installRan);
        EXPECT_EQ(static_cast<int>(report.installResult), c.installResult);
        EXPECT_EQ(report.status, c.status);
    }
    // The device that installed has the whole package and the application.
    const Json::Value record = WaitForRecord(devices, cases[0].address, [](const Json::Value& r) {
        return r["package"].isObject() && r["app"]["installed"].asBool();
    });
    // The simulator's record shows the full package size once the upload and install have
    // finished.
    EXPECT_EQ(record["package"]["size"].asUInt64(), kPackageBytes);
    EXPECT_TRUE(record["app"]["installed"].asBool());
    // A format the device rejects replaces every other line of the summary.
    EXPECT_TRUE(BuildSetupResultMessage(1, InstallOutcomeTable, DeviceTable, Language::English).text ==
                u"The file format is not supported.");
}

TEST_F(InstallJobDevSimTest, AllDevicesInstalledIsOverallSuccess)
{
    std::vector<FleetDevice> fleet;
    for (const char* address : {"127.14.2.1", "127.14.2.2", "127.14.2.3"}) {
        fleet.push_back({address, {}});
        AddRecord(address);
        Select(address);
    }
    // This device's application comes up disabled after installing; the job must enable it and
    // still count a success.
    fleet[1].profile.installedComesUpDisabled = true;
    DevSimProcess devices(fleet);
    m_workers = 2;

    // Two workers for three devices.
    EXPECT_EQ(RunJob(), JobResult::AllSucceeded);
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.2.1"_ip, STATUS_SUCCEEDED},
                                  {"127.14.2.2"_ip, STATUS_SUCCEEDED},
                                  {"127.14.2.3"_ip, STATUS_SUCCEEDED}}));
    // The device that came up disabled was enabled.
    const Json::Value record =
        WaitForRecord(devices, "127.14.2.2", [](const Json::Value& r) { return r["app"]["enabled"].asBool(); });
    EXPECT_TRUE(record["app"]["enabled"].asBool());
}

TEST_F(InstallJobDevSimTest, MissingPackageIsAPackageError)
{
    // The device is up, but the package path points to a file that does not exist. An empty
    // command list shows the job never contacted the device.
    DevSimProcess device("127.14.3.1", DevSimProfile {});
    AddRecord("127.14.3.1");
    Select("127.14.3.1");
    PackagePath = Wide(m_dir.File("missing.bin"));
    EXPECT_EQ(RunJob(), JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable, (InstallOutcomeMap {{"127.14.3.1"_ip, STATUS_PACKAGE_ERROR}}));
    EXPECT_TRUE(device.CommandNames().empty());
}

// Every device is sent the package as it was when the run began: the
// front end's hash (its identity handed to the job) or, without one, the
// job's start. A package changed after that fails with a package error,
// before any byte of it reaches the device.
TEST_F(InstallJobDevSimTest, PackageChangedSinceTheRunBeganIsAPackageError)
{
    // No AddRecord, so the address is looked up in both passes. The second pass reuses the
    // session, and its outcome table replaces the first pass's table.
    DevSimProcess device("127.14.4.9", DevSimProfile {});
    Select("127.14.4.9");
    const std::string package(PackagePath.begin(), PackagePath.end());
    // Pass false: the job takes the package identity itself at start, and the lookup hook changes
    // the file's mode mid-run. Pass true: the identity is hashed and handed over, then the mode
    // changes before Execute. A chmod alone is enough to change the identity.
    for (const bool handedByFrontEnd : {false, true}) {
        InstallJob job(session, m_workers);
        job.CollectSelectedDevices();
        FileIdentity hashed;
        ASSERT_TRUE(FileIdentityOfPath(package, hashed));
        if (handedByFrontEnd) {
            job.SetPackageIdentity(hashed);
            ASSERT_EQ(chmod(package.c_str(), 0600), 0);
        }
        // Without an identity from the front end the change comes while the
        // job runs, after it has started.
        job.SetLookupForTesting([&](Ipv4Address address, std::optional<DeviceRecord>& record) {
            // The hook performs the real lookup, so the device is identified normally before the
            // file is changed.
            PrinterInfoResult result = PrinterInfoResult::Identified;
            record = CPrinterInfo::GetPrinterInfo(address, result);
            if (!handedByFrontEnd) {
                EXPECT_EQ(chmod(package.c_str(), 0640), 0);
            }
            return result;
        });
        EXPECT_EQ(job.Execute(), JobResult::SomeFailed) << handedByFrontEnd;
        EXPECT_EQ(InstallOutcomeTable, (InstallOutcomeMap {{"127.14.4.9"_ip, STATUS_PACKAGE_ERROR}})) << handedByFrontEnd;
    }
    // In neither pass did any install command reach the device.
    for (const std::string& command : device.CommandNames())
        EXPECT_NE(command, "install");
}

TEST_F(InstallJobDevSimTest, TypedAddressIsLookedUpThenInstalled)
{
    // The device name comes only from the simulator, so it can reach DeviceTable only through the
    // lookup.
    DevSimProfile profile;
    profile.deviceName = "Office-2";
    DevSimProcess device("127.14.4.1", profile);
    Select("127.14.4.1");

    std::map<Ipv4Address, DeviceOutcomeRow> reports;
    EXPECT_EQ(RunJob(&reports), JobResult::AllSucceeded);
    EXPECT_EQ(InstallOutcomeTable, (InstallOutcomeMap {{"127.14.4.1"_ip, STATUS_SUCCEEDED}}));
    EXPECT_TRUE(reports["127.14.4.1"_ip].installRan);
    // The lookup left its record in DeviceTable, so the summary can name it.
    ASSERT_EQ(DeviceTable.count("127.14.4.1"_ip), 1u);
    // DeviceLabel writes "name (address)" from the looked-up record.
    EXPECT_TRUE(DeviceLabel("127.14.4.1"_ip, DeviceTable) == u"Office-2 (127.14.4.1)");
}

TEST_F(InstallJobDevSimTest, TypedAddressKeepsTheOutcomeAfterItsLookup)
{
    // Wrong PIN: looked up, then the installation fails to log in. Another
    // model: looked up, found unsupported, never installed.
    std::vector<FleetDevice> fleet(2);
    // The device expects PIN 4711 while Select sends 1234, so the login fails. The second device
    // reports another product, so it is found unsupported and never installed.
    fleet[0].address = "127.14.4.2";
    fleet[0].profile.adminPin = "4711";
    fleet[1].address = "127.14.4.3";
    fleet[1].profile.productName = "Acme Laser 100";
    DevSimProcess devices(fleet);
    for (const FleetDevice& device : fleet)
        Select(device.address);

    EXPECT_EQ(RunJob(), JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.4.2"_ip, STATUS_AUTH_FAILED}, {"127.14.4.3"_ip, STATUS_NOT_SUPPORTED}}));
    for (const std::string& command : devices.CommandNames("127.14.4.3"))
        EXPECT_NE(command, "install");
}

TEST_F(InstallJobDevSimTest, TypedAddressThatNobodyAnswersFailsToConnect)
{
    // Nothing runs at this address: the lookup fails, no install is tried, and no record is left
    // behind.
    Select("127.14.4.4");
    std::map<Ipv4Address, DeviceOutcomeRow> reports;
    EXPECT_EQ(RunJob(&reports), JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable, (InstallOutcomeMap {{"127.14.4.4"_ip, STATUS_CONNECT_FAILED}}));
    EXPECT_FALSE(reports["127.14.4.4"_ip].installRan);
    EXPECT_EQ(DeviceTable.count("127.14.4.4"_ip), 0u);
}

class CountingObserver : public InstallProgressObserver {
public:
    // Called from worker threads, hence the mutex. The test reads the maps only after the job has
    // been destroyed, when no more calls can come.
    void OnUploadStarted(const std::u16string& address, uint64_t chunksTotal) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_total[address] = chunksTotal;
    }
    void OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done[address] = chunksDone;
    }
    std::map<std::u16string, uint64_t> m_total;
    std::map<std::u16string, uint64_t> m_done;

private:
    std::mutex m_mutex;
};

TEST_F(InstallJobDevSimTest, ProgressReachesTheObserverOfEveryDevice)
{
    std::vector<FleetDevice> fleet;
    for (const char* address : {"127.14.5.1", "127.14.5.2"}) {
        fleet.push_back({address, {}});
        AddRecord(address);
        Select(address);
    }
    DevSimProcess devices(fleet);
    CountingObserver observer;
    {
        // The job is scoped so it is gone before the maps are read.
        InstallJob job(session, m_workers);
        job.SetProgressObserver(&observer);
        job.CollectSelectedDevices();
        EXPECT_EQ(job.Execute(), JobResult::AllSucceeded);
    }
    for (const char16_t* address : {u"127.14.5.1", u"127.14.5.2"}) {
        // kPackageBytes makes three chunks, so each device's total and done counts both end at 3.
        EXPECT_EQ(observer.m_total[address], 3u);
        EXPECT_EQ(observer.m_done[address], 3u);
    }

    // A later job without an observer leaves the first one alone.
    observer.m_done.clear();
    // RunJob builds a new job without an observer. The cleared map staying empty shows the
    // observer was not carried over from the earlier job.
    EXPECT_EQ(RunJob(), JobResult::AllSucceeded);
    EXPECT_TRUE(observer.m_done.empty());
}

// Cancels its job as soon as the first upload starts.
class CancelOnUpload : public InstallProgressObserver {
public:
    explicit CancelOnUpload(InstallJob& job) : m_job(job) {}
    // Cancel is called from a worker thread in the middle of an upload; that installation still
    // runs to completion.
    void OnUploadStarted(const std::u16string&, uint64_t) override { m_job.Cancel(); }
    void OnChunkDone(const std::u16string&, uint64_t, uint64_t) override {}

private:
    InstallJob& m_job;
};

TEST_F(InstallJobDevSimTest, CancelLetsTheRunningInstallationFinish)
{
    // With one worker, devices go strictly one at a time. The cancel at the first upload leaves
    // the other two not run.
    m_workers = 1;
    std::vector<FleetDevice> fleet;
    for (const char* address : {"127.14.6.1", "127.14.6.2", "127.14.6.3"}) {
        fleet.push_back({address, {}});
        AddRecord(address);
        Select(address);
    }
    DevSimProcess devices(fleet);
    InstallJob job(session, m_workers);
    CancelOnUpload observer(job);
    job.SetProgressObserver(&observer);
    job.CollectSelectedDevices();
    EXPECT_EQ(job.Execute(), JobResult::SomeFailed);
    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.6.1"_ip, STATUS_SUCCEEDED},
                                  {"127.14.6.2"_ip, STATUS_NOT_RUN},
                                  {"127.14.6.3"_ip, STATUS_NOT_RUN}}));
    // The second device was never contacted at all.
    EXPECT_TRUE(devices.CommandNames("127.14.6.2").empty());
    // Result 1's summary lists the devices that were not started, by label, one per line.
    EXPECT_TRUE(BuildSetupResultMessage(1, InstallOutcomeTable, DeviceTable, Language::English).text ==
                u"Installation was not started on the following device(s):\n"
                u"Vx-Device (127.14.6.2)\nVx-Device (127.14.6.3)");
}

// A device whose HTTP service answers two bytes a second, never finishing:
// fast enough for the stall guard, so only the request deadline ends it.
class DrippingDevice {
public:
    // Listens on port 80 of a loopback address that is distinct for each test. SO_REUSEADDR lets
    // the port be bound again soon after an earlier run.
    explicit DrippingDevice(const std::string& address)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(80);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(m_fd, 16) != 0)
            throw std::runtime_error("cannot listen on " + address + ":80");
        // The thread starts only after the socket is listening, because Run polls m_fd.
        m_thread = std::thread([this] { Run(); });
    }
    ~DrippingDevice()
    {
        // Stops and joins the thread before closing the socket, so Run never polls a closed
        // descriptor.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int Connections() const { return m_connections; }

private:
    void Run()
    {
        // The reply promises 100000 body bytes, far more than will ever be sent.
        static const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        std::vector<std::pair<int, std::size_t>> held;  // connection, bytes sent
        auto nextDrip = std::chrono::steady_clock::now();
        while (!m_stop) {
            // nextDrip moves forward in whole seconds, so drips stay one second apart even if a
            // loop iteration runs late.
            if (std::chrono::steady_clock::now() >= nextDrip) {
                nextDrip += std::chrono::seconds(1);
                for (auto& [fd, sent] : held) {
                    // Once the 38-byte header is used up, two spaces are sent every second, so
                    // each held connection keeps receiving data.
                    const std::string bytes = sent < reply.size() ? reply.substr(sent, 2) : std::string("  ");
                    // A failed send returns -1, which is clamped to 0 so sent never moves
                    // backwards.
                    sent += static_cast<std::size_t>(
                        std::max<ssize_t>(0, send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)));
                }
            }
            pollfd p {m_fd, POLLIN, 0};
            // The 20 ms poll lets the loop check m_stop and the drip timer often, even with no new
            // connections.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connections;
            held.emplace_back(fd, 0);
        }
        // Connections are never read from or closed until the device stops.
        for (auto& entry : held)
            close(entry.first);
    }

    int m_fd = -1;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::thread m_thread;
};

TEST_F(InstallJobDevSimTest, DrippingDeviceCannotHoldTheRun)
{
    std::vector<FleetDevice> fleet;
    for (const char* address : {"127.14.9.1", "127.14.9.2"}) {
        fleet.push_back({address, {}});
        AddRecord(address);
        Select(address);
    }
    DevSimProcess devices(fleet);
    DrippingDevice drip("127.14.9.9");
    AddRecord("127.14.9.9");
    Select("127.14.9.9");
    m_workers = 3;
    // A 3 s request deadline ends the dripping exchange. The default is restored right after the
    // run, because the setting is global.
    SetHttpRequestTimeoutSeconds(3);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunJob(), JobResult::SomeFailed);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    SetHttpRequestTimeoutSeconds(HttpTimeouts {}.totalMilliseconds / 1000);

    EXPECT_EQ(InstallOutcomeTable,
              (InstallOutcomeMap {{"127.14.9.1"_ip, STATUS_SUCCEEDED},
                                  {"127.14.9.2"_ip, STATUS_SUCCEEDED},
                                  {"127.14.9.9"_ip, STATUS_CONNECT_FAILED}}));
    // At least one connection shows the job did reach the dripping device, rather than failing
    // before it.
    EXPECT_GE(drip.Connections(), 1);
    // The bound sits well above the 3 s deadline but far below what the 100000-byte body would
    // take at two bytes a second.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

}  // namespace
