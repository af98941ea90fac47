#pragma once
// Device profiles for vxdevsim, written from code: the common fields with
// the simulator's defaults, fault rules, and the devices of a fleet. The
// profile format is described in devsim/README.md.
#include <json/json.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "harness/TempDir.h"

namespace vx::test {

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
    Json::Value applications {Json::arrayValue};  // [{"appNo":56,"enable":true,"version":"1.0"}]
    std::string installedVersion = "2.0.0";       // version of app 56 after an install
    bool installedComesUpDisabled = false;        // app 56 is disabled after an install
    int delayMs = 0;                              // latency of every HTTP answer
    std::string httpServer = "auto";              // "auto", "httplib" or "raw"
    Json::Value faults {Json::arrayValue};        // fault rules, see Fault()
    Json::Value extra {Json::objectValue};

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

}  // namespace vx::test
