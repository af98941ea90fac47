// vxdevsim: plays one or many office devices on loopback or lab addresses
// for the install tool's tests and benchmarks. See devsim/README.md.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "devsim/Profile.h"
#include "devsim/SimDevice.h"
#include "devsim/StopSignal.h"

#ifndef VX_VERSION_TEXT
// Used when the build defines no version; --version prints it after "vxdevsim ".
#define VX_VERSION_TEXT "unknown"
#endif

namespace {

void Usage(std::ostream& out = std::cerr)
{
    out << "usage: vxdevsim --address IPV4 --profile FILE [--record FILE]\n"
           "       vxdevsim --fleet FILE   (lines: ADDRESS PROFILE [RECORD])\n"
           "       vxdevsim --version\n";
}

int UsageError()
{
    Usage();
    // Exit code 2 marks a usage or input error, as the fleet-file and profile errors below also
    // return.
    return 2;
}

struct FleetEntry {
    std::string address;
    std::string profile;
    std::string record;
};

bool ReadFleet(const std::string& path, std::vector<FleetEntry>& entries, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open fleet file " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Everything from '#' on is dropped. A line left blank is skipped, but one with only an
        // address is an error.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        FleetEntry entry;
        if (!(words >> entry.address))
            continue;
        if (!(words >> entry.profile)) {
            error = path + ":" + std::to_string(number) + ": a line needs ADDRESS PROFILE [RECORD]";
            return false;
        }
        // The record is optional, and words after it are ignored.
        words >> entry.record;
        // Relative paths are taken from the fleet file's folder.
        const std::filesystem::path base = std::filesystem::path(path).parent_path();
        for (std::string* file : {&entry.profile, &entry.record}) {
            if (!file->empty() && std::filesystem::path(*file).is_relative())
                *file = (base / *file).string();
        }
        entries.push_back(entry);
    }
    if (entries.empty()) {
        error = path + ": no devices";
        return false;
    }
    return true;
}

// Reads the command line into the devices to play and whether they come
// from a fleet file. Returns the exit code when there is nothing to run,
// -1 otherwise.
int ReadArguments(int argc, char** argv, std::vector<FleetEntry>& entries, bool& isFleet)
{
    FleetEntry single;
    std::string fleet;
    // Every option takes a value. The table accepts them in any order, and a repeated option keeps
    // its last value.
    const std::pair<std::string, std::string*> options[] = {
        {"--address", &single.address}, {"--profile", &single.profile}, {"--record", &single.record}, {"--fleet", &fleet}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return 0;
        }
        if (arg == "--version") {
            std::cout << "vxdevsim " VX_VERSION_TEXT "\n";
            // Exits 1 when writing to stdout failed.
            return std::cout.flush() ? 0 : 1;
        }
        const auto option =
            std::find_if(std::begin(options), std::end(options), [&arg](const auto& o) { return o.first == arg; });
        // An unknown option, or a known one in last place with no value, is a usage error.
        if (i + 1 >= argc || option == std::end(options))
            return UsageError();
        *option->second = argv[++i];
    }
    isFleet = !fleet.empty();
    if (isFleet) {
        // A fleet file excludes the single-device options; mixing them is a usage error.
        if (!single.address.empty() || !single.profile.empty() || !single.record.empty())
            return UsageError();
        std::string error;
        if (!ReadFleet(fleet, entries, error)) {
            std::cerr << "vxdevsim: " << error << '\n';
            return 2;
        }
    } else {
        if (single.address.empty() || single.profile.empty())
            return UsageError();
        entries.push_back(single);
    }
    // No real exit code is negative, so main reads -1 as "go on and run".
    return -1;
}

// Only the main thread takes the stop signals; every thread started
// from here on inherits the blocked mask.
sigset_t BlockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a closed connection fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
    return stopSignals;
}

// Starts the devices and serves until a stop signal arrives.
int Run(const std::vector<FleetEntry>& entries, bool isFleet, const sigset_t& stopSignals)
{
    std::string error;
    devsim::StopSignal stop;
    std::vector<std::unique_ptr<devsim::SimDevice>> devices;
    // Declared after the devices: they call into the devices, so they go first.
    devsim::UdpHub hub;
    // Built in every mode, but handed to devices only in fleet mode.
    devsim::RawHttpAcceptor fleetAcceptor(stop);
    for (const FleetEntry& entry : entries) {
        devsim::DeviceProfile profile;
        if (!devsim::LoadProfile(entry.profile, profile, error)) {
            std::cerr << "vxdevsim: " << error << '\n';
            return 2;
        }
        // The device is stored before Start. If a later Start fails, every device built so far is
        // stopped by its destructor as Run returns.
        devices.push_back(std::make_unique<devsim::SimDevice>(entry.address, profile, entry.record, stop));
        if (!devices.back()->Start(hub, isFleet ? &fleetAcceptor : nullptr, error)) {
            std::cerr << "vxdevsim " << entry.address << ": " << error << '\n';
            // Raised before returning, so waits inside devices already started end early instead
            // of holding up their destructors.
            stop.Raise();
            return 1;
        }
    }

    // Started only after every device is in place, since the hub builds its poll list once from
    // the services added by then.
    fleetAcceptor.Start();
    hub.Start();

    // std::endl flushes, so a reader of stdout sees "ready" only after every device has bound its
    // sockets.
    std::cout << "ready" << std::endl;

    int signalNumber = 0;
    // Blocks until SIGTERM or SIGINT arrives; the blocked mask keeps both away from every other
    // thread.
    sigwait(&stopSignals, &signalNumber);
    std::cerr << "vxdevsim: " << strsignal(signalNumber) << ", stopping\n";
    // Raised before any join, so delays and hung answers return. Then the shared threads stop, and
    // the devices' own servers stop last.
    stop.Raise();
    hub.Stop();
    fleetAcceptor.Stop();
    for (auto& device : devices)
        device->Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<FleetEntry> entries;
    bool isFleet = false;
    const int exitCode = ReadArguments(argc, argv, entries, isFleet);
    if (exitCode >= 0)
        return exitCode;
    // The mask is set only after the arguments are read and before Run starts any thread.
    return Run(entries, isFleet, BlockStopSignals());
}
