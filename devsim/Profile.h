#pragma once
#include <json/json.h>

#include <string>
#include <vector>

namespace devsim {

// One entry of the device's application list.
struct AppEntry {
    int appNo = 56;
    bool enable = true;
    std::string version = "1.0.0";
};

// A scripted misbehaviour of the installer command service. Which fields
// matter depends on `action`; see devsim/README.md for the table.
struct FaultRule {
    std::string command = "*";  // command name, or "*" for any request
    std::string action;         // refuse, status, stop, reply, body, html, notJson,
                                // cutJson, truncate, drop, hang, delay
    int skip = 0;               // matching requests served normally first
    int times = -1;             // how often it fires after that; -1 = always
    int chunk = 0;              // only requests about this chunk (1-based); 0 = any
    bool hasErrcode = false;
    int errcode = 0;
    int status = 2;                       // action "status"
    int endcode = 2;                      // action "stop"
    Json::Value set {Json::objectValue};  // action "reply": members to set
    std::vector<std::string> omit;        // action "reply": members to remove
    std::string body;                     // action "body"
    int httpStatus = 200;                 // actions "body", "html"
    std::string contentType = "text/plain";
    int bytes = -1;  // "truncate"/"cutJson": bytes kept; -1 = half
    int ms = 0;      // action "delay"
};

struct OstraSettings {
    bool enabled = true;
    int port = 47545;
    int codeSet = 1010;         // character-set number of both names
    int status = 1;             // status field of every reply
    std::string fault;          // "", silent, badCount, oversize, wrongAttribute
    std::string deviceNameHex;  // exact text bytes instead of the encoded name
    std::string productNameHex;
};

struct SnmpSettings {
    bool enabled = true;
    int port = 161;
    std::string community = "public";
    std::string fault;  // "", silent, errorStatus
    int errorStatus = 2;
    bool broadcast = true;  // answer the search broadcast to port 161
};

struct HttpSettings {
    bool enabled = true;
    int port = 80;
    int delayMs = 0;              // latency added to every answer
    std::string server = "auto";  // auto, httplib, raw
};

struct DeviceProfile {
    std::string productName = "Vx C3500";
    std::string deviceName = "Vx-Device";
    std::string tandrilVersion = "3.5";
    std::string neridVersion = "3.6";
    std::string adminId = "admin";
    std::string adminPin = "1234";
    std::string remotePin;
    bool requireRemotePin = false;
    std::vector<AppEntry> applications;
    std::string installedVersion = "2.0.0";
    bool installedComesUpDisabled = false;
    HttpSettings http;
    OstraSettings ostra;
    SnmpSettings snmp;
    std::vector<FaultRule> faults;

    // True when a fault needs control over the connection itself, which
    // only the raw HTTP server offers.
    bool NeedsRawHttp() const;
};

// Reads a profile from a JSON file. On error returns false and says why.
bool LoadProfile(const std::string& path, DeviceProfile& profile, std::string& error);

}  // namespace devsim
