#pragma once
// Arguments of vxinstall-cli <subcommand> [options] [ADDRESS...].
#include <string>
#include <vector>

enum class Subcommand { None, Status, Identify, Search, Install };

struct CliOptions {
    Subcommand command = Subcommand::None;
    bool help = false;
    bool json = false;
    bool found = false;
    int threads = 0;  // 0: the MaxThreadCount setting
    std::string credentialsFile;
    std::string packageFile;
    std::string reportFile;
    std::string retryReport;
    std::vector<std::string> addresses;  // validated dotted IPv4 texts
};

constexpr int kMaxThreadsOption = 256;

// Parses argv[1..]. On a usage error returns false with a one-line message.
// "--help" anywhere (or "help") sets help and stops checking the rest.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The help text of a subcommand, or the overview for Subcommand::None.
std::string UsageText(Subcommand command);
