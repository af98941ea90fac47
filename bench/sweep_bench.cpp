// sweep_bench: the sweep of a routed /16 against today's identification of
// a range, in one lab.
//
//   sweep_bench [--devices N]      (root; default 200 devices; a few minutes)
//
// Builds a lab (bench/sweep_lab.sh) in which 10.80.0.0/16 lies behind a
// router namespace: N simulated devices (one vxdevsim --fleet) scattered
// over the /16, three of them in 10.80.7.0/24, every other address silent
// and dropped by the router's blackhole route. Then runs itself inside the
// lab's tool namespace, where it runs vxinstall-cli, with its default
// settings, three times:
//
//   identify 10.80.7.0/24    one full identification per address (today)
//   search 10.80.7.0/24      the sweep
//   search 10.80.0.0/16      the sweep
//
// For each: seconds, devices found of those present, UDP datagrams the tool
// sent (the namespace's Udp OutDatagrams, sampled every 5 ms) and their
// rate while sending (from the first datagram seen to the last one seen of
// the last 100 ms in which at least 20 left; a run that never sent that fast
// shows its average instead), and the tool's CPU time and peak RSS (wait4 of
// the child). After
// the sweeps it counts the neighbour entries of the tool and the router.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "bench/BenchSupport.h"
#include "harness/LabNamespace.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultDevices = 200;
constexpr int kDevicesInTheSlash24 = 3;
const char* const kSlash24 = "10.80.7.0/24";
const char* const kSlash16 = "10.80.0.0/16";
// No run of the tool may take longer than this.
constexpr auto kRunLimit = std::chrono::minutes(10);
constexpr auto kSampleEvery = std::chrono::milliseconds(5);
constexpr auto kRateWindow = std::chrono::milliseconds(100);
constexpr uint64_t kMinDatagramsPerWindow = 20;
constexpr double kTargetSlash24Seconds = 3.0;
constexpr double kTargetSlash16Seconds = 90.0;
constexpr double kTargetRssMiB = 64.0;

int ParseCount(const char* text, int fallback)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value >= kDevicesInTheSlash24 && value <= 5000) ? static_cast<int>(value)
                                                                                           : fallback;
}

// The N device addresses: three in 10.80.7.0/24, the rest scattered over
// the other /24s of the /16 (the same for every run).
std::vector<std::string> DeviceAddresses(int count)
{
    std::vector<std::string> out = {"10.80.7.21", "10.80.7.108", "10.80.7.230"};
    std::set<uint32_t> taken;
    uint32_t x = 2463534242u;
    while (static_cast<int>(out.size()) < count) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const uint32_t third = (x >> 8) & 0xFF, fourth = x & 0xFF;
        if (third == 7 || fourth == 0 || fourth == 255 || !taken.insert(x & 0xFFFF).second)
            continue;
        out.push_back("10.80." + std::to_string(third) + "." + std::to_string(fourth));
    }
    return out;
}

// The namespace's UDP datagrams sent so far (/proc/net/snmp, Udp
// OutDatagrams).
uint64_t UdpOutDatagrams()
{
    std::ifstream in("/proc/net/snmp");
    std::string header, values;
    while (std::getline(in, header)) {
        if (header.rfind("Udp: ", 0) != 0 || !std::getline(in, values))
            continue;
        std::istringstream names(header), numbers(values);
        std::string name, number;
        while (names >> name && numbers >> number)
            if (name == "OutDatagrams")
                return std::strtoull(number.c_str(), nullptr, 10);
    }
    return 0;
}

struct Sample {
    Clock::time_point at;
    uint64_t datagrams;
};

struct RunFigures {
    int exitCode = -1;
    bool timedOut = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakRssMiB = 0;
    uint64_t datagrams = 0;
    double sendingSeconds = 0;  // 0: no stretch of sending at rate
    std::string out;
};

// The stretch from the sample that saw the first datagram to the sample
// that saw the last datagram of the last window of kRateWindow in which at
// least kMinDatagramsPerWindow left.
double SendingSeconds(const std::vector<Sample>& samples)
{
    if (samples.size() < 2)
        return 0;
    const uint64_t base = samples.front().datagrams;
    std::size_t first = samples.size(), last = 0, windowStart = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (first == samples.size() && samples[i].datagrams > base)
            first = i;
        while (samples[i].at - samples[windowStart].at > kRateWindow)
            ++windowStart;
        if (samples[i].datagrams - samples[windowStart].datagrams >= kMinDatagramsPerWindow)
            last = i;
    }
    // The window stays full for a while after the last datagram.
    while (last > first && samples[last - 1].datagrams == samples[last].datagrams)
        --last;
    if (first >= last)
        return 0;
    return std::chrono::duration<double>(samples[last].at - samples[first].at).count();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool with its output in outPath, sampling the datagrams sent
// until it ends; stopped after kRunLimit.
RunFigures RunTool(std::vector<std::string> args, const std::string& outPath)
{
    RunFigures f;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<Sample> samples;
    samples.reserve(1 << 16);
    std::fflush(stdout);
    const auto start = Clock::now();
    samples.push_back({start, UdpOutDatagrams()});
    const pid_t pid = ::fork();
    if (pid < 0)
        return f;
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::dup2(null, STDIN_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    bool stopped = false;
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        const auto now = Clock::now();
        if (now - start > kRunLimit + std::chrono::seconds(10))
            ::kill(pid, SIGKILL);
        else if (!stopped && now - start > kRunLimit) {
            ::kill(pid, SIGTERM);
            stopped = f.timedOut = true;
        }
        samples.push_back({now, UdpOutDatagrams()});
        std::this_thread::sleep_for(kSampleEvery);
    }
    const auto end = Clock::now();
    samples.push_back({end, UdpOutDatagrams()});
    f.seconds = std::chrono::duration<double>(end - start).count();
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.cpuSeconds =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.peakRssMiB = usage.ru_maxrss / 1024.0;
    f.datagrams = samples.back().datagrams - samples.front().datagrams;
    f.sendingSeconds = SendingSeconds(samples);
    f.out = ReadAll(outPath);
    return f;
}

// The addresses the tool listed as identified devices.
std::set<std::string> ListedAddresses(const std::string& jsonText)
{
    Json::Value doc;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(jsonText);
    std::set<std::string> out;
    if (!Json::parseFromStream(builder, in, &doc, &errors))
        return out;
    for (const auto& d : doc["devices"])
        if (d["identified"].asBool())
            out.insert(d["address"].asString());
    return out;
}

std::set<std::string> InSlash24(const std::vector<std::string>& devices)
{
    std::set<std::string> out;
    for (const auto& d : devices)
        if (d.rfind("10.80.7.", 0) == 0)
            out.insert(d);
    return out;
}

struct Row {
    const char* name;
    const char* range;
    RunFigures f;
    std::size_t found = 0;
    std::size_t present = 0;
    std::size_t strangers = 0;  // listed, yet no device of the lab
};

Row Measure(const char* name, const std::string& cli, const char* command, const char* range,
            const std::set<std::string>& present, const std::string& outPath)
{
    std::printf("%s: %s %s --json %s ...\n", name, cli.c_str(), command, range);
    Row row {name, range, RunTool({cli, command, "--json", range}, outPath)};
    row.present = present.size();
    for (const auto& address : ListedAddresses(row.f.out))
        (present.count(address) ? row.found : row.strangers) += 1;
    return row;
}

void PrintRow(const Row& r)
{
    const double rate = r.f.sendingSeconds > 0 ? r.f.datagrams / r.f.sendingSeconds : r.f.datagrams / r.f.seconds;
    std::printf("%-26s %-13s %8.1f s  %4zu of %-4zu %8llu dgrams %8.0f /s%s  cpu %6.2f s  rss %5.1f MiB  exit %d%s\n",
                r.name, r.range, r.f.seconds, r.found, r.present, static_cast<unsigned long long>(r.f.datagrams), rate,
                r.f.sendingSeconds > 0 ? "" : " (avg)", r.f.cpuSeconds, r.f.peakRssMiB, r.f.exitCode,
                r.f.timedOut ? " (stopped at the limit)" : "");
    if (r.strangers)
        std::printf("    %zu listed addresses are no device of the lab\n", r.strangers);
}

int NeighbourEntries(const std::string& ns)
{
    const std::string command = (ns.empty() ? std::string("ip") : "ip -n '" + ns + "'") + " -4 neigh show | wc -l";
    FILE* p = ::popen(command.c_str(), "r");
    int count = -1;
    if (p && std::fscanf(p, "%d", &count) != 1)
        count = -1;
    if (p)
        ::pclose(p);
    return count;
}

const char* Verdict(bool met)
{
    return met ? "met" : "NOT met";
}

int RunInside(const std::string& cli, const std::string& fleetDevices, const std::string& dir)
{
    if (!vx::lab::InLabToolNamespace()) {
        std::fprintf(stderr, "sweep_bench: --inside runs only inside the lab's namespace\n");
        return 2;
    }
    std::vector<std::string> devices;
    std::istringstream list(fleetDevices);
    for (std::string d; list >> d;)
        devices.push_back(d);
    const std::set<std::string> all(devices.begin(), devices.end()), slash24 = InSlash24(devices);
    std::printf("load average before: %s", ReadAll("/proc/loadavg").c_str());
    std::vector<Row> rows;
    rows.push_back(Measure("identify (one per address)", cli, "identify", kSlash24, slash24, dir + "/identify.json"));
    PrintRow(rows.back());
    rows.push_back(Measure("sweep", cli, "search", kSlash24, slash24, dir + "/sweep24.json"));
    PrintRow(rows.back());
    rows.push_back(Measure("sweep", cli, "search", kSlash16, all, dir + "/sweep16.json"));
    PrintRow(rows.back());
    std::printf("load average after: %s", ReadAll("/proc/loadavg").c_str());
    const char* router = std::getenv("LAB_ROUTER_NS");
    std::printf("neighbour entries after the sweeps: tool %d, router %d\n", NeighbourEntries(""),
                router ? NeighbourEntries(router) : -1);

    const Row &s24 = rows[1], &s16 = rows[2];
    const bool everyOne = s24.found == s24.present && s16.found == s16.present && !s24.strangers && !s16.strangers;
    const double rss = std::max(s24.f.peakRssMiB, s16.f.peakRssMiB);
    std::printf("targets: /24 %.1f s (<= %.0f s) %s; /16 %.1f s (<= %.0f s) %s; every device found %s; "
                "peak RSS %.1f MiB (< %.0f MiB) %s\n",
                s24.f.seconds, kTargetSlash24Seconds, Verdict(s24.f.seconds <= kTargetSlash24Seconds), s16.f.seconds,
                kTargetSlash16Seconds, Verdict(s16.f.seconds <= kTargetSlash16Seconds), Verdict(everyOne), rss,
                kTargetRssMiB, Verdict(rss < kTargetRssMiB));
    return everyOne && s24.f.exitCode == 0 && s16.f.exitCode == 0 ? 0 : 1;
}

int RunLab(const char* self, int count)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "sweep_bench: needs root (it builds a lab of network namespaces)\n");
        return 2;
    }
    char dirTemplate[] = "/tmp/sweep_bench.XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("sweep_bench: mkdtemp");
        return 2;
    }
    const std::string profile = std::string(dir) + "/profile.json";
    std::ofstream(profile) << R"({"productName":"Vx C3500","deviceName":"Bench device",)"
                              R"("tandrilVersion":"3.5","neridVersion":"3.6"})"
                           << "\n";
    const std::vector<std::string> devices = DeviceAddresses(count);
    const std::string fleet = std::string(dir) + "/fleet.txt";
    std::string deviceList;
    {
        std::ofstream out(fleet);
        for (const auto& d : devices) {
            out << d << " " << profile << "\n";
            deviceList += (deviceList.empty() ? "" : " ") + d;
        }
    }
    // The tool's diagnostic log stays off: the figures are for the sweep.
    const std::string config = std::string(dir) + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("SWEEP_BENCH_DEVICES", deviceList.c_str(), 1);
    std::printf("sweep_bench: %d devices over %s, %d of them in %s; lab %s\n", count, kSlash16, kDevicesInTheSlash24,
                kSlash24, VX_SWEEP_LAB_SCRIPT);
    const int status = RunToEnd({"/bin/bash", VX_SWEEP_LAB_SCRIPT, "--fleet", fleet, "--vxdevsim", VX_DEVSIM_PATH, "--",
                                 self, "--inside", "--dir", dir});
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    int devices = kDefaultDevices;
    bool inside = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--inside")
            inside = true;
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--devices" && i + 1 < argc)
            devices = ParseCount(argv[++i], devices);
        else {
            std::fprintf(stderr, "usage: sweep_bench [--devices N]   (N from 3 to 5000)\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (inside) {
        const char* list = std::getenv("SWEEP_BENCH_DEVICES");
        return RunInside(VX_CLI_PATH, list ? list : "", dir);
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 2;
    self[n] = '\0';
    return RunLab(self, devices);
}
