#pragma once
// Arguments of vxinstall-cli <subcommand> [options] [ADDRESS...].
#include <string>
#include <vector>

enum class Subcommand { None, Status, Identify, Search, Install };

struct CliOptions {
    Subcommand command = Subcommand::None;
    bool help = false;
    bool version = false;
    bool quiet = false;    // -q: results only
    bool verbose = false;  // -v: the diagnostic log on standard error
    bool json = false;
    bool found = false;
    bool all = false;             // identify/search: list the devices left out too
    bool askPin = false;          // ask for the administrator PIN on the terminal
    bool check = false;           // install --check: everything but the upload
    int threads = 0;              // 0: the MaxThreadCount setting
    int maxFailures = 0;          // 0: no limit
    int requestTimeout = 0;       // seconds; 0: the HttpRequestTimeout setting
    std::string credentialsFile;  // "-": standard input
    std::string targetsFile;      // "-": standard input
    std::string packageFile;
    std::string reportFile;
    std::string retryReport;
    std::string unlessVersion;           // install: leave devices at this version alone; "": install on all
    std::vector<std::string> addresses;  // validated dotted IPv4 texts, ranges expanded
    // search: the targets as given (checked, up to a /8, neither expanded
    // nor resolved)
    std::vector<std::string> searchTargets;
    std::vector<std::string> excludes;    // --exclude, as given (checked, not resolved)
    std::string excludeFile;              // --exclude-file; "-": standard input
    int rate = 0;                         // --rate; 0: the sweep's default
    int retries = -1;                     // --retries; -1: the sweep's default
    std::vector<std::string> broadcasts;  // --broadcast, as dotted broadcast addresses
};

// The whole numbers a count option takes. The parser, the option's help
// line ("{range}" in its text) and the man-page check read these.
struct CountRange {
    int lowest;
    int highest;
};
constexpr CountRange kThreadsRange {1, 256};
constexpr CountRange kMaxFailuresRange {1, 1000000};
constexpr CountRange kRateRange {1, 100000};
constexpr CountRange kRetriesRange {0, 10};
constexpr CountRange kRequestTimeoutRange {1, 86400};

// "1 to 256".
std::string CountRangeText(const CountRange& range);

// One option of the subcommands. This list alone decides which subcommand
// takes which option; parsing and the help texts are made from it, and the
// bash completion and the man page are checked against it.
struct CliOptionSpec {
    const char* name;       // "--threads"
    const char* shortName;  // "-q", or nullptr
    const char* valueName;  // "N", or nullptr for a switch
    const char* help;       // one sentence, no trailing full stop
    unsigned commands;      // SubcommandBit() of each subcommand that takes it
    // Stores the option; false with a message when the value is refused.
    bool (*apply)(CliOptions& options, const std::string& value, std::string& error);
    const CountRange* range = nullptr;  // a count option's values
};

constexpr unsigned SubcommandBit(Subcommand command)
{
    return 1u << static_cast<unsigned>(command);
}

const std::vector<CliOptionSpec>& CliOptionTable();

// The subcommands in the order the overview lists them.
const std::vector<Subcommand>& AllSubcommands();

// "install" for Subcommand::Install; "" for Subcommand::None.
const char* SubcommandName(Subcommand command);

// Parses argv[1..]. On a usage error returns false with a one-line message.
// "--help" anywhere (or "help") sets help and stops checking the rest.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The closest known name to a mistyped one, or "" when none is close.
std::string ClosestName(const std::string& typed, const std::vector<std::string>& known);

// "vxinstall-cli " and the product version.
std::string VersionLine();

// The help text of a subcommand, or the overview for Subcommand::None.
std::string UsageText(Subcommand command);
