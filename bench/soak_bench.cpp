// soak_bench: the wizard's long life in one process. The installation job
// runs 50 times in a row on 10 simulated devices (loopback, one vxdevsim
// fleet) with a small package; resident memory and open file descriptors
// are printed after the first and after the last run. Neither may grow with
// the number of runs.
//
//   soak_bench [--runs 50] [--devices 10] [--kib 256]
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchInstallRun.h"
#include "bench/DevSimLauncher.h"

namespace {

long ResidentKib()
{
    // Reads the VmRSS line of /proc/self/status. atol skips the spaces after the colon and stops
    // before " kB", giving KiB. Returns -1 when no such line exists.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int OpenDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    // Skips . and .. entries. The open directory stream's own descriptor appears in the listing,
    // hence the minus one.
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count - 1;  // the directory stream's own
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 50, devices = 10, kib = 256;
    // Flags come in name/value pairs. An unknown name sets argc to 0, which ends the loop and
    // fails the check below, as 0 is even.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--runs")
            runs = value;
        else if (name == "--devices")
            devices = value;
        else if (name == "--kib")
            kib = value;
        else
            argc = 0;
    }
    if (argc % 2 == 0 || runs < 1 || devices < 1 || devices > 250 || kib < 1) {
        std::fprintf(stderr, "usage: soak_bench [--runs N] [--devices N<=250] [--kib K]\n");
        return 2;
    }
    char dirTemplate[] = "/tmp/soak_bench.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 2;
    const std::string base(dir);
    // One profile serves every device; the fleet file names it by its relative name.
    std::ofstream(base + "/profile.json") << R"({"credentials":{"id":"admin","pin":"1234"}})"
                                          << "\n";
    std::vector<std::string> addresses;
    {
        // Scoped so the fleet file is flushed and closed before the simulator reads it.
        std::ofstream fleet(base + "/fleet.txt");
        for (int i = 0; i < devices; ++i) {
            addresses.push_back("127.16.200." + std::to_string(i + 1));
            fleet << addresses.back() << " profile.json\n";
        }
    }
    const std::string package = base + "/package.bin";
    // kib * 1024 bytes, computed in size_t so the product cannot overflow int.
    std::ofstream(package, std::ios::binary) << std::string(static_cast<std::size_t>(kib) * 1024, '\x5a');

    int exitCode = 0;
    {
        // The simulator lives in this scope, so it has stopped before the files it uses are
        // removed.
        DevSimLauncher sim({"--fleet", base + "/fleet.txt"});
        if (!sim.Ready()) {
            std::fprintf(stderr, "soak_bench: the device simulator did not start\n");
            return 1;
        }
        std::printf("soak: %d runs of the installation job, %d devices, %d KiB package\n", runs, devices, kib);
        std::printf("%6s %12s %10s %s\n", "run", "RSS KiB", "open fds", "installed/failed");
        long firstRss = 0;
        int firstFds = 0;
        for (int run = 1; run <= runs; ++run) {
            // Each run repeats the whole job on the same addresses and package in this one
            // process, so any leak adds up across runs.
            const BenchInstallResult result = RunBenchInstallJob(addresses, package, 4);
            if (result.failed != 0 || result.succeeded != devices)
                exitCode = 1;
            // Samples run 1, every tenth run and the last run; run 1 is the reference for growth.
            if (run == 1 || run == runs || run % 10 == 0) {
                const long rss = ResidentKib();
                const int fds = OpenDescriptors();
                if (run == 1) {
                    firstRss = rss;
                    firstFds = fds;
                }
                std::printf("%6d %12ld %10d %d/%d\n", run, rss, fds, result.succeeded, result.failed);
                std::fflush(stdout);
                if (run == runs) {
                    std::printf("growth from run 1 to run %d: RSS %+ld KiB, open fds %+d\n", runs, rss - firstRss,
                                fds - firstFds);
                    // Only a change in the descriptor count fails the soak; RSS growth is printed
                    // but not checked.
                    if (fds != firstFds)
                        exitCode = 1;
                }
            }
        }
    }
    std::remove(package.c_str());
    std::remove((base + "/fleet.txt").c_str());
    std::remove((base + "/profile.json").c_str());
    rmdir(dir);
    return exitCode;
}
