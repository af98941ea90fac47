/*
 * Parses the program's arguments into CliOptions, then checks the rules that join options, the
 * subcommand and the devices. Options are described once, in a table that holds each option's long
 * and short names, its value name, its help sentence, a bit mask of the subcommands it applies to,
 * and the function that stores it. The same table drives lookup, "did you mean" suggestions and
 * the help text. ParseCommandLine runs the steps in order: a pre-scan for --help, the subcommand
 * word, then options and targets, then the combination checks. UsageText renders help from the
 * per-subcommand texts and the table.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jobs/TargetAddresses.h"
#include "foundation/Ipv4Address.h"
#include "jobs/TargetNames.h"
#include "foundation/ProductVersion.h"
#include "foundation/TerminalText.h"


namespace {

// Each subcommand is one bit. An option applies when its commands mask ANDed with the current
// subcommand's bit is nonzero.
constexpr unsigned kStatus = SubcommandBit(Subcommand::Status);
constexpr unsigned kIdentify = SubcommandBit(Subcommand::Identify);
constexpr unsigned kSearch = SubcommandBit(Subcommand::Search);
constexpr unsigned kInstall = SubcommandBit(Subcommand::Install);
constexpr unsigned kAll = kStatus | kIdentify | kSearch | kInstall;

// An argument as given, for a message on a terminal: it may hold any bytes.
std::string Shown(const std::string& text)
{
    return "'" + TerminalSafe(text) + "'";
}

// Accepts only plain decimal digits, with no sign or spaces, up to 7 of them, so atoi cannot
// overflow an int. value is written even when it is then rejected as out of range; "0" fails here
// because the lowest value is 1.
bool ParseCount(const std::string& text, int& value, int highest)
{
    if (text.empty() || text.size() > 7)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::atoi(text.c_str());
    return value >= 1 && value <= highest;
}

bool ApplyCount(const std::string& name, const std::string& value, int& target, const CountRange& range,
                std::string& error)
{
    // Zero is accepted only as the exact text "0" and only for ranges that start at 0. "00" goes
    // on to ParseCount, which rejects it.
    if (range.lowest == 0 && value == "0") {
        target = 0;
        return true;
    }
    if (ParseCount(value, target, range.highest))
        return true;
    error = name + " needs a whole number from " + std::to_string(range.lowest) + " to " +
        std::to_string(range.highest) + ", not " + Shown(value);
    return false;
}

// One instantiation per bool field, with the same signature as every other apply function; the
// value and error arguments go unused.
template <bool CliOptions::*Member>
bool SetFlag(CliOptions& options, const std::string&, std::string&)
{
    options.*Member = true;
    return true;
}

// Stores the text as given; whether the file exists is not checked at this stage.
template <std::string CliOptions::*Member>
bool SetText(CliOptions& options, const std::string& value, std::string&)
{
    options.*Member = value;
    return true;
}

bool SetThreads(CliOptions& options, const std::string& value, std::string& error)
{
    return ApplyCount("--threads", value, options.threads, kThreadsRange, error);
}

bool SetMaxFailures(CliOptions& options, const std::string& value, std::string& error)
{
    return ApplyCount("--max-failures", value, options.maxFailures, kMaxFailuresRange, error);
}

bool SetRate(CliOptions& options, const std::string& value, std::string& error)
{
    return ApplyCount("--rate", value, options.rate, kRateRange, error);
}

bool SetRetries(CliOptions& options, const std::string& value, std::string& error)
{
    return ApplyCount("--retries", value, options.retries, kRetriesRange, error);
}

// An address, range or host name to leave out of a sweep; resolved when the
// sweep is prepared.
bool AddExclusion(CliOptions& options, const std::string& value, std::string& error)
{
    // Only the form is checked here. The error is prefixed so the user sees which option it came
    // from.
    if (!CheckExclusionForm(value, error)) {
        error = "--exclude: " + error;
        return false;
    }
    options.excludes.push_back(value);
    return true;
}

// A subnet or its broadcast address; kept as the broadcast address.
bool AddBroadcast(CliOptions& options, const std::string& value, std::string& error)
{
    uint32_t address = 0;
    if (!ParseSubnetBroadcast(value, address, error)) {
        error = "--broadcast: " + error;
        return false;
    }
    options.broadcasts.push_back(Ipv4Address(address).ToString());
    return true;
}

// The version as the device would write it: compared text for text, so
// an empty one or one that is not UTF-8 could never match.
bool SetUnlessVersion(CliOptions& options, const std::string& value, std::string& error)
{
    if (value.empty() || !IsValidUtf8(value)) {
        error =
            "--unless-version needs the application version as the devices report it (e.g. 2.4.1), not " + Shown(value);
        return false;
    }
    options.unlessVersion = value;
    return true;
}

bool SetRequestTimeout(CliOptions& options, const std::string& value, std::string& error)
{
    return ApplyCount("--request-timeout", value, options.requestTimeout, kRequestTimeoutRange, error);
}

}  // namespace

// A range of lowest 1 and highest 10 reads "1 to 10". This text replaces "{range}" in help
// sentences.
std::string CountRangeText(const CountRange& range)
{
    return std::to_string(range.lowest) + " to " + std::to_string(range.highest);
}

const std::vector<CliOptionSpec>& CliOptionTable()
{
    using O = CliOptions;
    // Built once on first use. Fields in order are: name, short name, value name (null for a
    // flag), help, subcommand mask, apply function, and optional range. The table's order is the
    // order of the help output, and the first match wins in FindOption.
    static const std::vector<CliOptionSpec> kTable = {
        {"--package", nullptr, "FILE", "the application package (.bin)", kInstall, SetText<&O::packageFile>},
        {"--credentials", nullptr, "FILE",
         "CSV of address,admin_id,admin_pin,remote_pin ('-': standard input); alone, its addresses are the "
         "devices",
         kStatus | kInstall, SetText<&O::credentialsFile>},
        {"--targets", nullptr, "FILE", "one address or range a line ('-': standard input)",
         kStatus | kIdentify | kSearch | kInstall, SetText<&O::targetsFile>},
        {"--ask-pin", nullptr, nullptr, "ask for the administrator PIN on the terminal, without echo",
         kStatus | kInstall, SetFlag<&O::askPin>},
        {"--threads", nullptr, "N", "installations at a time, {range} (default: MaxThreadCount setting)", kInstall,
         SetThreads, &kThreadsRange},
        {"--max-failures", nullptr, "N",
         "start no more installations once N devices have failed, {range} (default: no limit)", kInstall,
         SetMaxFailures, &kMaxFailuresRange},
        {"--unless-version", nullptr, "V",
         "leave alone a device that already runs version V, enabled (STATUS_UP_TO_DATE, a success)", kInstall,
         SetUnlessVersion},
        {"--check", nullptr, nullptr, "identify, log in and read the application state, without uploading", kInstall,
         SetFlag<&O::check>},
        {"--report", nullptr, "FILE",
         "write a CSV report (- for standard output): address,device_name,status,status_name,message,detail", kInstall,
         SetText<&O::reportFile>},
        {"--found", nullptr, nullptr,
         "install on every supported device a search finds: a sweep of the addresses given, else a broadcast", kInstall,
         SetFlag<&O::found>},
        {"--rate", nullptr, "N", "a sweep sends at most N datagrams a second, {range} (default 2000)",
         kSearch | kInstall, SetRate, &kRateRange},
        {"--retries", nullptr, "N", "a sweep asks the silent addresses N more times, {range} (default 1)",
         kSearch | kInstall, SetRetries, &kRetriesRange},
        {"--exclude", nullptr, "TARGET",
         "leave this address, host name or CIDR block (all of it) out of the sweep (repeatable)", kSearch,
         AddExclusion},
        {"--exclude-file", nullptr, "FILE",
         "leave the targets of FILE out of the sweep, one a line ('-': standard input)", kSearch,
         SetText<&O::excludeFile>},
        {"--broadcast", nullptr, "SUBNET",
         "the broadcast search also goes to this subnet's broadcast address: 10.1.2.0/24 or 10.1.2.255 "
         "(repeatable)",
         kSearch, AddBroadcast},
        {"--retry-failed", nullptr, "REPORT", "install on the devices that did not succeed in REPORT", kInstall,
         SetText<&O::retryReport>},
        {"--request-timeout", nullptr, "SECONDS",
         "limit of one request to a device, {range} (default: HttpRequestTimeout setting, 120)",
         kStatus | kIdentify | kSearch | kInstall, SetRequestTimeout, &kRequestTimeoutRange},
        {"--all", nullptr, nullptr, "list the devices left out too, with the reason", kIdentify | kSearch,
         SetFlag<&O::all>},
        {"--json", nullptr, nullptr, "print one JSON document instead of text", kAll, SetFlag<&O::json>},
        {"--quiet", "-q", nullptr, "results only: no progress, notes or warnings", kAll, SetFlag<&O::quiet>},
        {"--verbose", "-v", nullptr, "the diagnostic log on standard error, whatever DebugMode says", kAll,
         SetFlag<&O::verbose>},
        {"--help", "-h", nullptr, "print this help", kAll, SetFlag<&O::help>},
    };
    return kTable;
}

const std::vector<Subcommand>& AllSubcommands()
{
    // This order decides which subcommand is matched and the order of names offered as
    // suggestions.
    static const std::vector<Subcommand> kCommands = {Subcommand::Status, Subcommand::Identify, Subcommand::Search,
                                                      Subcommand::Install};
    return kCommands;
}

const char* SubcommandName(Subcommand c)
{
    switch (c) {
    case Subcommand::Status: return "status";
    case Subcommand::Identify: return "identify";
    case Subcommand::Search: return "search";
    case Subcommand::Install: return "install";
    // Subcommand::None and any other value give the empty name.
    default: return "";
    }
}

namespace {

// Levenshtein distance kept in one row: row[j] is the distance between the first i characters of a
// and the first j of b, and diagonal carries the previous row's row[j-1]. "instal" against
// "install" gives 1.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Suggestion(const std::string& typed, const std::vector<std::string>& known)
{
    const std::string closest = ClosestName(typed, known);
    // Gives either an empty string or a parenthesized hint to append to an error message.
    return closest.empty() ? "" : " (did you mean '" + closest + "'?)";
}

// Only long names are collected, so suggestions never offer "-q" or "-v".
std::vector<std::string> OptionNames(unsigned commands)
{
    std::vector<std::string> names;
    for (const CliOptionSpec& o : CliOptionTable())
        if (o.commands & commands)
            names.push_back(o.name);
    return names;
}

std::vector<std::string> SubcommandNames()
{
    std::vector<std::string> names;
    for (Subcommand c : AllSubcommands())
        names.push_back(SubcommandName(c));
    return names;
}

const CliOptionSpec* FindOption(const std::string& name)
{
    for (const CliOptionSpec& o : CliOptionTable())
        if (name == o.name || (o.shortName && name == o.shortName))
            return &o;
    return nullptr;
}

bool LooksLikeSecretOption(const std::string& name)
{
    // Any name containing these words, such as --admin-pin or --password, is answered with the
    // explanation of where credentials come from.
    return name.find("pin") != std::string::npos || name.find("password") != std::string::npos ||
        name.find("admin") != std::string::npos;
}

}  // namespace

std::string ClosestName(const std::string& typed, const std::vector<std::string>& known)
{
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& name : known) {
        const std::size_t d = EditDistance(typed, name);
        // A unique prefix counts as close too (--pack for --package).
        const bool prefix = typed.size() >= 3 && name.compare(0, typed.size(), typed) == 0;
        // A typed prefix of at least 3 characters scores 1, whatever the edit distance.
        const std::size_t score = prefix ? 1 : d;
        // The allowed score is name length / 3, clamped to 1..3. "--json" (6) allows 2 and
        // "--threads" (9) allows 3. Strict < keeps the earlier name on a tie, and if nothing is
        // within the limit the result is "".
        if (score <= std::max<std::size_t>(1, std::min<std::size_t>(3, name.size() / 3)) &&
            (best.empty() || score < bestDistance)) {
            best = name;
            bestDistance = score;
        }
    }
    return best;
}

std::string VersionLine()
{
    return std::string("vxinstall-cli ") + kProductVersion + "\n";
}

namespace {

// The subcommand word, "help" and "--version". Returns false with a message
// on an error; sets done when nothing more is to be parsed.
bool ParseSubcommand(const std::vector<std::string>& args, CliOptions& options, std::string& error, bool& done)
{
    // Parsing stops here unless a real subcommand is found without help.
    done = true;
    // --version counts only as the first argument; anywhere else it is an unknown option.
    if (!args.empty() && args[0] == "--version") {
        options.version = true;
        return true;
    }
    if (args.empty()) {
        error = options.help ? "" : "no subcommand given";
        return options.help;
    }
    const std::string& name = args[0];
    // "help X" with an unknown X is an error, while "--help X" with an unknown X leaves command at
    // None and so shows the overview.
    if (name == "help" || name == "--help" || name == "-h") {
        options.help = true;
        if (args.size() > 1) {
            for (Subcommand c : AllSubcommands())
                if (args[1] == SubcommandName(c))
                    options.command = c;
            if (name == "help" && options.command == Subcommand::None) {
                error =
                    "no help on " + Shown(args[1]) + ": unknown subcommand" + Suggestion(args[1], SubcommandNames());
                return false;
            }
        }
        return true;
    }
    for (Subcommand c : AllSubcommands())
        if (name == SubcommandName(c))
            options.command = c;
    // A first word starting with '-' is reported as an unknown option, and only --help or
    // --version is suggested. Any other word is checked against the subcommands plus "help":
    // "instal" gives "(did you mean 'install'?)".
    if (options.command == Subcommand::None) {
        std::vector<std::string> known = SubcommandNames();
        known.insert(known.begin(), "help");
        error = (name.size() > 1 && name[0] == '-' ? "unknown option " : "unknown subcommand ") + Shown(name) +
            Suggestion(name, name[0] == '-' ? std::vector<std::string> {"--help", "--version"} : known);
        return false;
    }
    // With --help anywhere before "--", the remaining arguments are not parsed, so a bad option
    // next to -h still shows the subcommand's help.
    done = options.help;
    return true;
}

std::string UnknownOptionError(const std::string& name, Subcommand command)
{
    if (LooksLikeSecretOption(name))
        return "unknown option " + TerminalSafe(name) +
            ": credentials are never taken from the command line; use --credentials FILE or "
            "VX_ADMIN_ID, VX_ADMIN_PIN and VX_REMOTE_PIN";
    // Options of the current subcommand are tried first, then those of every subcommand, so an
    // option meant for another subcommand still gets a hint.
    std::string hint = Suggestion(name, OptionNames(SubcommandBit(command)));
    if (hint.empty())
        hint = Suggestion(name, OptionNames(kAll));
    return "unknown option " + TerminalSafe(name) + hint;
}

// One option at args[i], with its value ("--name=value" or the next
// argument); i ends on the last argument used.
bool ParseOption(const std::vector<std::string>& args, std::size_t& i, CliOptions& options, std::string& error)
{
    const std::string& arg = args[i];
    // The split is at the first '=', so "--report=a=b" has the value "a=b", and "-q=1" is caught
    // below as a flag with a value.
    const auto eq = arg.find('=');
    const bool hasInlineValue = eq != std::string::npos;
    const std::string name = hasInlineValue ? arg.substr(0, eq) : arg;
    std::string value = hasInlineValue ? arg.substr(eq + 1) : "";
    const CliOptionSpec* option = FindOption(name);
    if (!option) {
        error = UnknownOptionError(name, options.command);
        return false;
    }
    // The option exists but belongs to other subcommands.
    if (!(option->commands & SubcommandBit(options.command))) {
        error = "option " + name + " does not apply to '" + SubcommandName(options.command) + "'";
        return false;
    }
    const bool takesValue = option->valueName != nullptr;
    if (takesValue && !hasInlineValue) {
        if (i + 1 >= args.size()) {
            error = "option " + name + " needs a value";
            return false;
        }
        // The next argument is taken even if it starts with '-', so "--report -" works. Advancing
        // i makes the caller's loop skip that value.
        value = args[++i];
    } else if (!takesValue && hasInlineValue) {
        error = "option " + name + " takes no value";
        return false;
    }
    // Rejects both "--package=" and an empty next argument.
    if (takesValue && value.empty()) {
        error = "option " + name + " needs a value";
        return false;
    }
    return option->apply(options, value, error);
}

// Options and addresses after the subcommand word.
bool ParseArguments(const std::vector<std::string>& args, CliOptions& options, std::string& error)
{
    std::vector<std::string> targets;
    bool optionsEnded = false;
    // Starts at 1 to skip the subcommand word. After "--", every argument is a target, even one
    // like "-x". A lone "-" is always a target because of the size check below.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (!ParseOption(args, i, options, error))
                return false;
            continue;
        }
        const bool search = options.command == Subcommand::Search;
        // The address limit depends on the subcommand: search allows the larger sweep ranges.
        if (!CheckTargetForm(arg, error, search ? kMaxSearchAddresses : kMaxRangeAddresses)) {
            // A misplaced or misspelled subcommand word fails as a target, so a subcommand
            // suggestion is added.
            error += Suggestion(arg, SubcommandNames());
            return false;
        }
        targets.push_back(arg);
    }
    // A search sweeps its targets as ranges, and resolves its names when it
    // is prepared; the others resolve and expand them here, counted before
    // any range is expanded.
    if (options.command == Subcommand::Search) {
        // The search keeps its targets as text. Only targets that are not host names are parsed
        // into spans, so that the total address count can be checked now, without resolving names.
        options.searchTargets = targets;
        std::vector<AddressSpan> spans;
        for (const std::string& text : targets) {
            AddressSpan span;
            if (!IsHostName(text) && ParseTarget(text, span, error, kMaxSearchAddresses))
                spans.push_back(span);
        }
        return CheckSpanTotal(spans, kMaxSearchAddresses, error);
    }
    // ExpandTargets fills options.addresses for the other subcommands.
    if (ExpandTargets(targets, options.addresses, error))
        return true;
    // A subcommand's word in the wrong place is a name that does not resolve.
    for (const std::string& text : targets)
        if (IsHostName(text) && error.find("'" + text + "'") != std::string::npos)
            error += Suggestion(text, SubcommandNames());
    return false;
}

// --rate and --retries shape a sweep; --broadcast the broadcast search.
bool CheckSweepOptions(const CliOptions& options, bool haveTargets, std::string& error)
{
    // A sweep needs targets plus either search or --found. Without targets, search and --found
    // mean a broadcast search instead.
    const bool sweep = haveTargets && (options.command == Subcommand::Search || options.found);
    if ((!options.excludes.empty() || !options.excludeFile.empty()) && !sweep) {
        error = "--exclude and --exclude-file go with search targets (a sweep)";
        return false;
    }
    // Any rate other than 0 or retries other than -1 counts as given.
    if ((options.rate != 0 || options.retries != -1) && !sweep) {
        error = options.command == Subcommand::Search ? "--rate and --retries go with search targets (a sweep)"
                                                      : "--rate and --retries go with --found and targets (a sweep)";
        return false;
    }
    if (!options.broadcasts.empty() && haveTargets) {
        error = "--broadcast goes with the broadcast search, not with targets";
        return false;
    }
    return true;
}

bool CheckInstallSources(const CliOptions& options, bool haveTargets, std::string& error)
{
    // --check uploads nothing, so it needs no package.
    if (options.packageFile.empty() && !options.check) {
        error = "install needs --package FILE";
        return false;
    }
    if (options.reportFile == "-" && options.json) {
        error = "--report - and --json both write standard output; give --report a file name";
        return false;
    }
    // With --found, addresses and --targets are the range the sweep searches.
    const int sources =
        (options.found ? 1 : 0) + (options.retryReport.empty() ? 0 : 1) + (haveTargets && !options.found ? 1 : 0);
    if (sources > 1) {
        error = "give devices one way only: addresses or --targets, --found [TARGET...] or --retry-failed REPORT";
        return false;
    }
    // With no source, a credentials file is the device list.
    if (sources == 0 && options.credentialsFile.empty()) {
        error = "install needs addresses, --targets FILE, --found, --retry-failed REPORT or a --credentials file "
                "that lists them";
        return false;
    }
    return true;
}

// The rules that join several options or the subcommand and its devices.
bool CheckCombination(const CliOptions& options, std::string& error)
{
    if (options.quiet && options.verbose) {
        error = "-q and -v do not go together";
        return false;
    }
    // Standard input can be read only once, so at most one of these options may name "-".
    if (options.credentialsFile == "-" && options.targetsFile == "-") {
        error = "only one of --credentials and --targets can read standard input";
        return false;
    }
    if (options.excludeFile == "-" && options.targetsFile == "-") {
        error = "only one of --targets and --exclude-file can read standard input";
        return false;
    }
    // If the credentials come from standard input, the PIN prompt could not read the terminal the
    // same way.
    if (options.credentialsFile == "-" && options.askPin) {
        error = "--ask-pin needs the terminal; it cannot go with --credentials -";
        return false;
    }
    const bool haveTargets =
        !options.addresses.empty() || !options.searchTargets.empty() || !options.targetsFile.empty();
    if (!CheckSweepOptions(options, haveTargets, error))
        return false;
    // Each case leaves error either empty or holding a message, and the result is error.empty().
    // Search needs no targets because without them it broadcasts.
    switch (options.command) {
    case Subcommand::Search: break;
    case Subcommand::Identify:
        error = haveTargets ? "" : "identify needs at least one address or --targets FILE";
        break;
    case Subcommand::Status:
        error = haveTargets || !options.credentialsFile.empty()
            ? ""
            : "status needs addresses, --targets FILE or a --credentials file that lists them";
        break;
    case Subcommand::Install: return CheckInstallSources(options, haveTargets, error);
    default: break;
    }
    return error.empty();
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, std::string& error)
{
    // Resetting makes the result depend only on args, even when options is reused.
    options = CliOptions();
    error.clear();
    // The pre-scan for -h or --help runs before anything is checked, so help wins over errors in
    // other arguments; anything after "--" is ignored.
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h")
            options.help = true;
    }
    bool done = false;
    if (!ParseSubcommand(args, options, error, done))
        return false;
    if (done)
        return true;
    return ParseArguments(args, options, error) && CheckCombination(options, error);
}

namespace {

// The fixed texts of one subcommand's help. The options list is generated from the option table.
struct CommandHelp {
    Subcommand command;
    const char* synopsis;  // after "Usage: "
    const char* about;
    const char* notes;  // after the options; "" for none
    const char* exitStatus;
};

// Used by status; install carries its own longer wording, which adds the Ctrl-C behaviour.
const char* const kCredentialsNote = "Credentials come from VX_ADMIN_ID, VX_ADMIN_PIN and VX_REMOTE_PIN (defaults for\n"
                                     "every device), from the credentials file and from --ask-pin, never from the\n"
                                     "command line.\n";

// UsageText looks entries up by command, so their order does not matter.
const CommandHelp kCommandHelp[] = {
    {Subcommand::Status, "vxinstall-cli status [OPTIONS] [ADDRESS|RANGE|HOST]...",
     "Reads the platform and command-service versions of each device and, when the\n"
     "device has credentials, the state and version of the application.\n",
     kCredentialsNote,
     "0 all devices answered, 1 some failed, 2 usage or input error, 129 stopped by\n"
     "SIGHUP, 130 stopped by Ctrl-C or SIGTERM.\n"},
    {Subcommand::Identify, "vxinstall-cli identify [OPTIONS] ADDRESS|RANGE|HOST...",
     "Identifies each device (product name, device name, versions) and tells\n"
     "whether it is supported.\n",
     "",
     "0 all identified, 1 some not identified, 2 usage or input error, 129 stopped\n"
     "by SIGHUP, 130 stopped by Ctrl-C or SIGTERM.\n"},
    {Subcommand::Search, "vxinstall-cli search [OPTIONS] [ADDRESS|RANGE|HOST... | --targets FILE]",
     "Without targets, searches the local segment by broadcast; with targets\n"
     "(addresses, host names, ranges up to a /8), sweeps them: one SNMP\n"
     "GetRequest to UDP port 161 of each address, in a spread order, paced by\n"
     "--rate. Lists the supported devices.\n",
     "Ctrl-C cancels the search; a second Ctrl-C ends the program at once.\n",
     "0 the search finished, 1 it failed, 2 usage or input error, 129 stopped by\n"
     "SIGHUP, 130 cancelled by Ctrl-C or SIGTERM (the devices found so far are\n"
     "listed), or ended by a second Ctrl-C.\n"},
    {Subcommand::Install,
     "vxinstall-cli install (--package FILE | --check) [OPTIONS]\n"
     "         [ADDRESS|RANGE|HOST... | --targets FILE |\n"
     "          --found [ADDRESS|RANGE|HOST...] | --retry-failed REPORT]",
     "Installs the package on the devices in parallel and reports each outcome.\n",
     "Credentials come from VX_ADMIN_ID, VX_ADMIN_PIN and VX_REMOTE_PIN (defaults for\n"
     "every device), from the credentials file and from --ask-pin, never from the\n"
     "command line. Ctrl-C lets running installations finish and starts no more; a\n"
     "second Ctrl-C ends the program at once.\n",
     "0 all succeeded or were up to date (with --check: all ready or up to date),\n"
     "1 some failed, 2 usage or input\n"
     "error, 129 stopped by SIGHUP, 130 cancelled by Ctrl-C or SIGTERM (the report\n"
     "and results are written first).\n"},
};

constexpr std::size_t kHelpWidth = 80;

std::string OptionLabel(const CliOptionSpec& o)
{
    // Labels without a short form are padded with four spaces so long names line up: "-q, --quiet"
    // against "    --threads N".
    std::string label = o.shortName ? std::string(o.shortName) + ", " : "    ";
    label += o.name;
    if (o.valueName)
        label += std::string(" ") + o.valueName;
    return label;
}

// "  LABEL  help text" with the text wrapped under itself.
void AppendOptionLine(std::string& out, const std::string& label, std::size_t labelWidth, const std::string& help)
{
    // Continuation lines start at the help column: 2 spaces, the label width, then 2 spaces.
    const std::string indent(2 + labelWidth + 2, ' ');
    // labelWidth is the widest label of the subcommand, so the padding count cannot go negative.
    std::string line = "  " + label + std::string(labelWidth - label.size() + 2, ' ');
    std::size_t start = 0;
    bool lineHasWord = false;
    while (start < help.size()) {
        std::size_t end = help.find(' ', start);
        if (end == std::string::npos)
            end = help.size();
        const std::string word = help.substr(start, end - start);
        // A word is moved to a new line only when the line already has one; a single word longer
        // than the space left stays on its line, even past 80 columns.
        if (lineHasWord && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line = indent;
            lineHasWord = false;
        }
        line += (lineHasWord ? " " : "") + word;
        lineHasWord = true;
        start = end + 1;
    }
    out += line + "\n";
}

// The option's help sentence with its range filled in.
std::string OptionHelpText(const CliOptionSpec& option)
{
    std::string text = option.help;
    const std::size_t at = text.find("{range}");
    // Replaces the first "{range}" only, and only for options that have a range. 7 is the length
    // of "{range}".
    if (option.range != nullptr && at != std::string::npos)
        text.replace(at, 7, CountRangeText(*option.range));
    return text;
}

std::string OptionsHelp(Subcommand command)
{
    // Two passes over the table: first the widest label, then the lines padded to that width.
    std::size_t width = 0;
    for (const CliOptionSpec& o : CliOptionTable())
        if (o.commands & SubcommandBit(command))
            width = std::max(width, OptionLabel(o).size());
    std::string out = "Options:\n";
    for (const CliOptionSpec& o : CliOptionTable())
        if (o.commands & SubcommandBit(command))
            AppendOptionLine(out, OptionLabel(o), width, OptionHelpText(o));
    return out;
}

std::string OverviewText()
{
    return "Usage: vxinstall-cli <subcommand> [options] [ADDRESS...]\n"
           "       vxinstall-cli --version\n"
           "\n"
           "Subcommands:\n"
           "  status    versions and application state of devices\n"
           "  identify  product and device names of devices, and whether supported\n"
           "  search    find the supported devices of the local segment or of ranges\n"
           "  install   install an application package on devices\n"
           "\n"
           "'vxinstall-cli help <subcommand>' or 'vxinstall-cli <subcommand> --help'\n"
           "describes each one.\n"
           "\n"
           "Exit status:\n"
           "  0 success, 1 some device failed, 2 usage or input error, 129 stopped by\n"
           "  SIGHUP, 130 cancelled by Ctrl-C or SIGTERM.\n";
}

}  // namespace

std::string UsageText(Subcommand command)
{
    // A command with no entry, Subcommand::None included, gets the overview.
    for (const CommandHelp& h : kCommandHelp) {
        if (h.command != command)
            continue;
        std::string text = std::string("Usage: ") + h.synopsis + "\n\n" + h.about + "\n" + OptionsHelp(command);
        if (*h.notes)
            text += std::string("\n") + h.notes;
        text += "\nExit status:\n";
        // Splits the exit-status text at each line feed and indents each line two spaces. Every
        // exitStatus text ends with '\n', so the last line ends the loop when start reaches the
        // string's length.
        for (std::size_t start = 0, end = 0; start < std::strlen(h.exitStatus); start = end + 1) {
            end = std::string(h.exitStatus).find('\n', start);
            text += "  " + std::string(h.exitStatus).substr(start, end - start) + "\n";
        }
        return text;
    }
    return OverviewText();
}
