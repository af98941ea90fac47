#pragma once
// Test support for every layer: runs the device simulator vxdevsim as a
// child process, one device (or a fleet of devices) per object.
//
//   vx::test::DevSimProfile profile;          // defaults: ID "admin", PIN "1234",
//   profile.adminPin = "4711";                //   versions 3.5 / 3.6, app 56 absent
//   profile.faults.append(vx::test::Fault("install", "refuse", {{"errcode", 7}, {"times", 2}}));
//   vx::test::DevSimProcess device("127.30.0.1", profile);   // waits for "ready"
//   ... run the client against device.Url() ...
//   Json::Value record = device.Record();     // commands received, package, app state
//   EXPECT_EQ(record["package"]["sha256"].asString(), expectedSha);
//
// Profile fields, fault actions and the record format are described in
// devsim/README.md. Each test should use an address of its own in
// 127.0.0.0/8 (the HTTP service listens on port 80 of it).
#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness/DevSimProfile.h"
#include "harness/TempDir.h"

namespace vx::test {

// A running vxdevsim. The constructor starts it and waits until it
// listens (throws std::runtime_error with its log when it does not within
// `readyTimeout`); the destructor stops it (SIGTERM, then SIGKILL) and
// waits for it. The record file and the log live in a temporary directory
// of the object.
class DevSimProcess {
public:
    static constexpr std::chrono::milliseconds kDefaultReadyTimeout {15000};

    DevSimProcess(const std::string& address, const DevSimProfile& profile,
                  std::chrono::milliseconds readyTimeout = kDefaultReadyTimeout);
    // `profileJson` is the profile file's text, used as it stands.
    DevSimProcess(const std::string& address, const std::string& profileJson,
                  std::chrono::milliseconds readyTimeout = kDefaultReadyTimeout);
    // One process serving every device of `devices` (vxdevsim --fleet).
    explicit DevSimProcess(const std::vector<FleetDevice>& devices,
                           std::chrono::milliseconds readyTimeout = kDefaultReadyTimeout);
    // The same inside the network namespace `netns` (ip netns exec), whose
    // interfaces must already hold the devices' addresses.
    DevSimProcess(const std::vector<FleetDevice>& devices, const std::string& netns,
                  std::chrono::milliseconds readyTimeout = kDefaultReadyTimeout);
    ~DevSimProcess();
    DevSimProcess(const DevSimProcess&) = delete;
    DevSimProcess& operator=(const DevSimProcess&) = delete;

    // The (first) device's address and its service URL.
    const std::string& Address() const { return m_addresses.front(); }
    std::string Url() const { return "http://" + Address() + "/orb/installer"; }

    // The record of the device at `address` (default: the first), parsed
    // anew from its file; a null value if it cannot be read.
    Json::Value Record(const std::string& address = "") const;
    // The names of the installer commands received, in order.
    std::vector<std::string> CommandNames(const std::string& address = "") const;
    // What the simulator wrote to stderr so far (one line per request).
    std::string Log() const;
    std::string RecordPath(const std::string& address = "") const;

    // Stops the simulator and returns its wait status (as from waitpid);
    // later calls return the same status.
    int Stop();
    pid_t Pid() const { return m_pid; }

private:
    void StartFleet(const std::vector<FleetDevice>& devices, const std::string& netns,
                    std::chrono::milliseconds readyTimeout);
    void Launch(const std::vector<std::string>& args, const std::string& netns, std::chrono::milliseconds readyTimeout);

    TempDir m_dir;
    std::vector<std::string> m_addresses;
    pid_t m_pid = -1;
    int m_status = 0;
};

}  // namespace vx::test
