// Installs one package on a fleet of simulated devices with several worker
// counts and prints wall time, devices per minute and the speed-up over one
// worker. The devices answer every request after a fixed delay, so their
// latency, not this machine's CPU, dominates.
//
//   jobs_bench [--devices N] [--mib M] [--delay-ms D] [--threads 1,2,4,8,16]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/DevSimLauncher.h"
#include "foundation/Settings.h"
#include "harness/DevSimProfile.h"
#include "harness/TempDir.h"
#include "jobs/InstallJob.h"
#include "jobs/InstallerSession.h"

namespace {

// Defaults for any flag left out; ParseOptions overwrites them.
struct Options {
    int devices = 32;
    int mebibytes = 16;
    int delayMs = 5;
    // Each entry gives one measured row, in the order listed.
    std::vector<int> threads = {1, 2, 4, 8, 16};
};

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string DeviceAddress(int index)
{
    return "127.14.100." + std::to_string(index + 1);
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--devices") {
            options.devices = std::atoi(value);
        } else if (name == "--mib") {
            options.mebibytes = std::atoi(value);
        } else if (name == "--delay-ms") {
            options.delayMs = std::atoi(value);
        } else if (name == "--threads") {
            // Replaces the defaults with the comma list. Each item goes through atoi, and only an
            // empty list is rejected.
            options.threads.clear();
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                options.threads.push_back(std::atoi(item.c_str()));
        } else {
            return false;
        }
    }
    // An even argc means a flag without a value.
    if (argc % 2 == 0)
        return false;
    return options.devices >= 1 && options.devices <= 250 && options.mebibytes >= 1 && options.delayMs >= 0 &&
        !options.threads.empty();
}

// Fresh records for every run, as a search would leave them.
void PrepareDevices(InstallerSession& session, int count)
{
    // Empties both tables, so selections and records from the previous row do not carry over.
    ClearDeviceTable(session.DeviceTable);
    session.SelectionTable.clear();
    for (int i = 0; i < count; ++i) {
        DeviceRecord record;
        // Dereferenced without a check, since DeviceAddress always yields a dotted quad.
        record.address = *Ipv4Address::Parse(DeviceAddress(i));
        record.deviceName = "Bench-" + std::to_string(i + 1);
        record.productName = "Vx C3500";
        // Marked Supported as if found by a search, with credentials entered per address in the
        // selection table.
        record.verdict = IdentifyVerdict::Supported;
        PutDeviceRecord(session.DeviceTable, record);
        session.SelectionTable[record.address] = DeviceCredentials {u"admin", u"1234", u""};
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: jobs_bench [--devices N<=250] [--mib M] [--delay-ms D] [--threads 1,2,4]\n");
        return 2;
    }

    vx::test::TempDir dir;
    const std::string package =
        dir.Write("package.bin", std::string(static_cast<size_t>(options.mebibytes) << 20, '\x42'));
    InstallerSession session;
    session.PackagePath = Wide(package);

    std::vector<vx::test::FleetDevice> fleet;
    for (int i = 0; i < options.devices; ++i) {
        vx::test::DevSimProfile profile;
        profile.delayMs = options.delayMs;
        fleet.push_back({DeviceAddress(i), profile});
    }
    // One line per device: its address, then the path of its own profile file. Every profile
    // carries the same delay.
    std::string fleetText;
    for (size_t i = 0; i < fleet.size(); ++i) {
        fleetText += fleet[i].address + " " +
            vx::test::WriteProfile(dir, fleet[i].profile, "profile-" + std::to_string(i) + ".json") + "\n";
    }
    DevSimLauncher simulator({"--fleet", dir.Write("fleet.txt", fleetText)});
    if (!simulator.Ready()) {
        std::fprintf(stderr, "jobs_bench: the device simulator did not start\n");
        return 1;
    }

    std::printf("jobs_bench: %d devices, %d MiB package, %d ms device delay per request\n", options.devices,
                options.mebibytes, options.delayMs);
    std::printf("%8s %10s %14s %9s %s\n", "threads", "wall s", "devices/min", "speed-up", "failed");

    double baseline = 0.0;
    double previous = 0.0;
    int exitCode = 0;
    for (int threads : options.threads) {
        // Records are renewed and the job gathers the selected devices before the timer starts, so
        // only Execute is timed.
        PrepareDevices(session, options.devices);
        InstallJob job(session, threads);
        job.CollectSelectedDevices();

        const auto start = std::chrono::steady_clock::now();
        const JobResult result = job.Execute();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        int failed = 0;
        // Counts every address whose outcome is anything but STATUS_SUCCEEDED.
        for (const auto& [address, status] : session.InstallOutcomeTable) {
            if (status != STATUS_SUCCEEDED)
                ++failed;
        }
        // A failing row sets the exit code, but the remaining rows still run.
        if (result != JobResult::AllSucceeded || failed != 0)
            exitCode = 1;
        // The baseline is the first row's time, so speed-up is relative to the first thread count
        // listed, not always 1. Example: 32 devices in 16 s print 120.0 devices/min.
        if (baseline == 0.0)
            baseline = seconds;
        std::printf("%8d %10.2f %14.1f %8.2fx %d%s\n", threads, seconds, options.devices * 60.0 / seconds,
                    baseline / seconds, failed, previous != 0.0 && seconds > previous ? "  (slower than before)" : "");
        std::fflush(stdout);
        previous = seconds;
    }
    session.ClearTables();
    return exitCode;
}
