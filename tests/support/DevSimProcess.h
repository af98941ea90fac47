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
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vx::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of `name` inside the directory (nothing is created).
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes `content` to `name` inside the directory; returns its path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

// The common fields of a device profile. ToJson() gives the profile file's
// content; `extra` members are merged in last (e.g. "ostra", "snmp", or to
// override anything else).
struct DevSimProfile {
    std::string productName = "Vx C3500";
    std::string deviceName = "Vx-Device";
    std::string tandrilVersion = "3.5";
    std::string neridVersion = "3.6";
    std::string adminId = "admin";
    std::string adminPin = "1234";
    std::string remotePin;
    bool requireRemotePin = false;
    Json::Value applications{Json::arrayValue};  // [{"appNo":56,"enable":true,"version":"1.0"}]
    std::string installedVersion = "2.0.0";      // version of app 56 after an install
    bool installedComesUpDisabled = false;       // app 56 is disabled after an install
    int delayMs = 0;                             // latency of every HTTP answer
    std::string httpServer = "auto";             // "auto", "httplib" or "raw"
    Json::Value faults{Json::arrayValue};        // fault rules, see Fault()
    Json::Value extra{Json::objectValue};

    Json::Value ToJson() const;
};

// One fault rule: {"command": command, "action": action, ...fields}.
// Example: Fault("getInstallStatus", "stop", {{"endcode", 3}, {"chunk", 2}}).
Json::Value Fault(const std::string& command, const std::string& action,
                  std::initializer_list<std::pair<const char*, Json::Value>> fields = {});

// Writes a profile file into `dir`; returns its path.
std::string WriteProfile(const TempDir& dir, const DevSimProfile& profile, const std::string& name = "profile.json");

// One device of a fleet.
struct FleetDevice {
    std::string address;
    DevSimProfile profile;
};

// A running vxdevsim. The constructor starts it and waits until it
// listens (throws std::runtime_error with its log when it does not within
// `readyTimeout`); the destructor stops it (SIGTERM, then SIGKILL) and
// waits for it. The record file and the log live in a temporary directory
// of the object.
class DevSimProcess {
public:
    static constexpr std::chrono::milliseconds kDefaultReadyTimeout{15000};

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
