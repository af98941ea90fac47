#pragma once
// What the wizard's lab tests share: running the test program again inside
// a lab of simulated devices, and reading what the simulators recorded.
#include <string>
#include <vector>

#include <json/value.h>

namespace vx::wizardlab {

// Outside the lab: builds a lab segment with one simulated device per
// profile file (10.77.1.1, .2, ... in order) and runs this program again in
// its tool namespace, with VX_LAB_RECORDS (the simulators' records),
// VX_LAB_SCRATCH (scratch) and a private TMPDIR and XDG_CONFIG_HOME under
// scratchDir. Prints the inner run's output; returns its exit status.
int RunSelfInLab(const std::string& scratchDir, const std::vector<std::string>& profileFiles, int argc, char* argv[]);

std::string ReadFile(const std::string& path);
// Writes a package of `size` made-up bytes to path; returns its SHA-256.
std::string WritePackage(const std::string& path, int size);
// Lower-case hex SHA-256 of bytes.
std::string Sha256Hex(const std::string& bytes);
// The simulator's record of the device at address (null when none).
Json::Value Record(const std::string& address);
// How many requests of a command the record holds.
int CountCommands(const Json::Value& record, const std::string& command);

}  // namespace vx::wizardlab
