// fleet_bench: one installation job on a fleet of simulated devices in a lab
// (scripts/lab --fleet: one namespace, one vxdevsim serving every address),
// as an administrator would run it on a segment.
//
//   fleet_bench [--devices 200] [--mib 16] [--threads 32]     (root)
//
// Prints the wall time, devices per minute, and the tool's own CPU seconds
// per device (the simulators run in another process and do not count).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchInstallRun.h"
#include "bench/BenchSupport.h"
#include "harness/LabNamespace.h"

namespace {

// main rejects values outside 1–5000 devices, at least 1 MiB, or 1–256 threads.
struct Options {
    int devices = 200;
    int mebibytes = 16;
    int threads = 32;
};

// Device i (from 1) of a lab.
std::string LabAddress(int i)
{
    return "10.77." + std::to_string(1 + (i - 1) / 250) + "." + std::to_string(1 + (i - 1) % 250);
}

// The half started by RunLab through the lab script with --inside. It writes the package, runs one
// job on every lab address and prints the figures.
int RunInside(const Options& options)
{
    if (!vx::lab::InLabToolNamespace()) {
        std::fprintf(stderr, "fleet_bench: --inside runs only inside the lab's namespace\n");
        return 2;
    }
    LoadSettings();
    // mkdtemp rewrites the XXXXXX in place, so dir then holds the created path that rmdir removes
    // below.
    char dir[] = "/tmp/fleet_bench_pkg.XXXXXX";
    if (!mkdtemp(dir))
        return 2;
    const std::string package = std::string(dir) + "/package.bin";
    if (!WriteBenchPackage(package, options.mebibytes))
        return 2;
    std::vector<std::string> addresses;
    for (int i = 1; i <= options.devices; ++i)
        addresses.push_back(LabAddress(i));

    // CPU and wall time are taken around the job alone, so writing the package is left out.
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const BenchInstallResult result = RunBenchInstallJob(addresses, package, options.threads);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    std::remove(package.c_str());
    rmdir(dir);

    std::printf("fleet: %d devices, %d MiB package, %d threads: %d installed, %d failed (job result %d)\n",
                options.devices, options.mebibytes, options.threads, result.succeeded, result.failed, result.jobResult);
    std::printf("wall:                    %8.1f s\n", wall);
    // For example, 200 devices in 150 s gives 200 × 60 / 150 = 80.0.
    std::printf("devices per minute:      %8.1f\n", options.devices * 60.0 / wall);
    std::printf("tool CPU per device:     %8.3f s  (%.1f s in all)\n", cpu / options.devices, cpu);
    // Succeeds only when every device installed.
    return result.failed == 0 && result.succeeded == options.devices ? 0 : 1;
}

// Needs root. It writes a simulator profile, then runs the lab script, which runs this same
// program again inside the lab with --inside.
int RunLab(const char* self, const Options& options)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "fleet_bench: needs root (it builds a lab of network namespaces)\n");
        return 2;
    }
    char dirTemplate[] = "/tmp/fleet_bench.XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir)
        return 2;
    const std::string profile = std::string(dir) + "/profile.json";
    // The id and PIN match the admin/1234 credentials that RunBenchInstallJob selects for every
    // device.
    std::ofstream(profile) << R"({"credentials":{"id":"admin","pin":"1234"}})"
                           << "\n";
    // The tool's diagnostic log stays off.
    const std::string config = std::string(dir) + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const std::string devices = std::to_string(options.devices);
    // The options before "--" are for the lab script. After it comes the command run inside the
    // lab: this binary with the same options.
    std::vector<std::string> args = {VX_LAB_SCRIPT,
                                     "--fleet",
                                     "--devices",
                                     devices,
                                     "--profile",
                                     profile,
                                     "--vxdevsim",
                                     VX_DEVSIM_PATH,
                                     "--",
                                     self,
                                     "--inside",
                                     "--devices",
                                     devices,
                                     "--mib",
                                     std::to_string(options.mebibytes),
                                     "--threads",
                                     std::to_string(options.threads)};
    // The lab script's exit status, or 1 when it could not run or did not exit normally.
    const int status = RunToEnd(std::move(args));
    std::remove(profile.c_str());
    ::rmdir(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool inside = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Points at the option to fill. --inside takes no value, and any other word gives null and
        // the usage line.
        int* target = arg == "--devices" ? &options.devices
            : arg == "--mib"             ? &options.mebibytes
            : arg == "--threads"         ? &options.threads
                                         : nullptr;
        if (arg == "--inside") {
            inside = true;
        } else if (target && i + 1 < argc) {
            *target = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: fleet_bench [--devices N] [--mib M] [--threads T]\n");
            return 2;
        }
    }
    // Out-of-range options end with status 2 and no message.
    if (options.devices < 1 || options.devices > 5000 || options.mebibytes < 1 || options.threads < 1 ||
        options.threads > 256)
        return 2;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 2;
    self[n] = '\0';
    return inside ? RunInside(options) : RunLab(self, options);
}
