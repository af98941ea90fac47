// search_bench: the broadcast search on a segment of many devices.
//
//   search_bench [--devices N] [--runs R]      (root; default 200 devices, 3 runs)
//
// Builds a lab (scripts/lab --fleet: one namespace, one vxdevsim serving N
// addresses) and runs itself inside the lab's tool namespace, where it runs
// R searches with the product's own settings (1 s receive time-out, five
// failures, three passes). For each search it reports the total time and the
// cost of identifying one device:
//
//   (total - 5 x receive time-out) / devices found
//
// The five receive time-outs are the silence that ends the last pass, a
// fixed part of every search whatever the number of devices.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "discovery/NetworkSearch.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Settings.h"
#include "harness/LabNamespace.h"
#include "platform/CodePage.h"

namespace {

constexpr double kTargetMsPerDevice = 20.0;

int ParseCount(const char* text, int fallback)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 5000) ? static_cast<int>(value) : fallback;
}

// Inside the lab: R searches, one line each, then the median.
int RunInside(int expectedDevices, int runs)
{
    if (!vx::lab::InLabToolNamespace()) {
        std::fprintf(stderr, "search_bench: --inside runs only inside the lab's namespace\n");
        return 2;
    }
    InitLocale();
    LoadSettings();
    StartSnmp();
    // The product's settings; every run makes its own search with them.
    const BroadcastSearch settings;
    const double silenceMs = static_cast<double>(settings.m_nMaxRecvFailures) * settings.m_nRecvTimeoutMs;

    std::vector<double> perDevice;
    bool allFound = true;
    for (int run = 1; run <= runs; ++run) {
        DeviceRecordMap deviceTable;
        NetworkSearch search(SearchSource::Broadcast());
        const auto start = std::chrono::steady_clock::now();
        const SearchOutcome outcome = search.Run(deviceTable);
        const int result = static_cast<int>(outcome.result);
        const double totalMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::size_t devices = outcome.found.size();
        const double cost = devices ? (totalMs - silenceMs) / static_cast<double>(devices) : 0.0;
        perDevice.push_back(cost);
        allFound = allFound && result == 0 && devices == static_cast<std::size_t>(expectedDevices);
        std::printf("run %d: result %d, %zu of %d devices listed, total %.3f s, passes %d, "
                    "identification %.2f ms per device\n",
                    run, result, devices, expectedDevices, totalMs / 1000.0, search.Broadcast()->PassCount(), cost);
        std::fflush(stdout);
        ClearDeviceTable(deviceTable);
    }
    std::sort(perDevice.begin(), perDevice.end());
    const double median = perDevice[perDevice.size() / 2];
    std::printf("fixed silence at the end of the last pass: %d x %d ms\n", settings.m_nMaxRecvFailures,
                settings.m_nRecvTimeoutMs);
    std::printf("median identification cost: %.2f ms per device (target <= %.0f ms): %s\n", median, kTargetMsPerDevice,
                median <= kTargetMsPerDevice ? "met" : "NOT met");
    SnmpCleanup();
    return allFound ? 0 : 1;
}

int RunLab(const char* self, int devices, int runs)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "search_bench: needs root (it builds a lab of network namespaces)\n");
        return 2;
    }
    char dirTemplate[] = "/tmp/search_bench.XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("search_bench: mkdtemp");
        return 2;
    }
    const std::string profile = std::string(dir) + "/profile.json";
    std::ofstream(profile) << R"({"productName":"Vx C3500","deviceName":"Bench device",)"
                              R"("tandrilVersion":"3.5","neridVersion":"3.6"})"
                           << "\n";
    // The tool's diagnostic log stays off: the figures are for the search.
    const std::string config = std::string(dir) + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const std::string deviceText = std::to_string(devices), runText = std::to_string(runs);
    std::vector<std::string> args = {VX_LAB_SCRIPT, "--fleet",    "--devices",    deviceText, "--profile",
                                     profile,       "--vxdevsim", VX_DEVSIM_PATH, "--",       self,
                                     "--inside",    "--devices",  deviceText,     "--runs",   runText};
    std::string shown;
    for (const auto& a : args)
        shown += (shown.empty() ? "" : " ") + a;
    std::printf("search_bench: %s\n", shown.c_str());
    const int status = RunToEnd(std::move(args));
    std::remove(profile.c_str());
    ::rmdir(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    int devices = 200, runs = 3;
    bool inside = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--inside")
            inside = true;
        else if (arg == "--devices" && i + 1 < argc)
            devices = ParseCount(argv[++i], devices);
        else if (arg == "--runs" && i + 1 < argc)
            runs = ParseCount(argv[++i], runs);
        else {
            std::fprintf(stderr, "usage: search_bench [--devices N] [--runs R]\n");
            return 2;
        }
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 2;
    self[n] = '\0';
    return inside ? RunInside(devices, runs) : RunLab(self, devices, runs);
}
