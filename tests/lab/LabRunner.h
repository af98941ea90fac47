#pragma once
// Runs scripts/lab from a test: builds a namespace segment of simulated
// devices, runs one command in the tool's namespace and tears the segment
// down. Every run is bounded in time; on expiry the lab is asked to stop
// (it tears down on SIGTERM) and then killed.
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vx::lab {

struct LabResult {
    int exitCode = -1;  // the command's exit status (the lab's), -1 when killed
    bool timedOut = false;
    std::string out;  // stdout of the lab (the command's stdout)
    std::string err;  // stderr of the lab and the command
    std::chrono::milliseconds elapsed {0};
};

struct LabOptions {
    std::vector<std::string> labArgs;        // --profile FILE, --fleet, ...
    std::vector<std::string> command;        // run in the tool namespace
    std::map<std::string, std::string> env;  // added to the lab's environment
    std::chrono::seconds timeout {120};
};

LabResult RunLab(const LabOptions& options);

// Empty when labs can run here; else why not (not root, no "ip netns").
std::string LabUnavailableReason();

// The UTF-16LE diagnostic log of the tool, as UTF-8 text (non-ASCII units
// become '?'); empty when there is none.
std::string ReadToolLog(const std::string& tmpDir);

// How often `needle` occurs in `text`.
int CountOccurrences(const std::string& text, const std::string& needle);

}  // namespace vx::lab
