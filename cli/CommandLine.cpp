#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdlib>

#include "cli/TargetAddresses.h"
#include "discovery/AddressText.h"

#ifndef VX_VERSION_TEXT
#define VX_VERSION_TEXT "unknown"
#endif

namespace {

struct OptionRule {
    const char* name;
    bool takesValue;
    unsigned commands;  // bit mask of Subcommand values
};

constexpr unsigned Bit(Subcommand c)
{
    return 1u << static_cast<unsigned>(c);
}
constexpr unsigned kAll =
    Bit(Subcommand::Status) | Bit(Subcommand::Identify) | Bit(Subcommand::Search) | Bit(Subcommand::Install);

const OptionRule kOptions[] = {
    {"--json", false, kAll},
    {"--quiet", false, kAll},
    {"--verbose", false, kAll},
    {"--all", false, Bit(Subcommand::Identify) | Bit(Subcommand::Search)},
    {"--targets", true, Bit(Subcommand::Status) | Bit(Subcommand::Identify) | Bit(Subcommand::Install)},
    {"--ask-pin", false, Bit(Subcommand::Status) | Bit(Subcommand::Install)},
    {"--max-failures", true, Bit(Subcommand::Install)},
    {"--check", false, Bit(Subcommand::Install)},
    {"--credentials", true, Bit(Subcommand::Status) | Bit(Subcommand::Install)},
    {"--package", true, Bit(Subcommand::Install)},
    {"--threads", true, Bit(Subcommand::Install)},
    {"--report", true, Bit(Subcommand::Install)},
    {"--found", false, Bit(Subcommand::Install)},
    {"--retry-failed", true, Bit(Subcommand::Install)},
};

const char* CommandName(Subcommand c)
{
    switch (c) {
    case Subcommand::Status: return "status";
    case Subcommand::Identify: return "identify";
    case Subcommand::Search: return "search";
    case Subcommand::Install: return "install";
    default: return "";
    }
}

bool ParseCount(const std::string& text, int& value, int highest)
{
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::atoi(text.c_str());
    return value >= 1 && value <= highest;
}

const Subcommand kCommands[] = {Subcommand::Status, Subcommand::Identify, Subcommand::Search, Subcommand::Install};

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
    return closest.empty() ? "" : " (did you mean '" + closest + "'?)";
}

std::vector<std::string> OptionNames(Subcommand command)
{
    std::vector<std::string> names = {"--help"};
    for (const OptionRule& o : kOptions)
        if (o.commands & Bit(command))
            names.push_back(o.name);
    return names;
}

bool LooksLikeSecretOption(const std::string& name)
{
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
        const std::size_t score = prefix ? 1 : d;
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
    return std::string("vxinstall-cli ") + VX_VERSION_TEXT + "\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, std::string& error)
{
    options = CliOptions();
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            options.help = true;
        }
    }
    if (!args.empty() && args[0] == "--version") {
        options.version = true;
        return true;
    }
    if (args.empty()) {
        if (options.help)
            return true;
        error = "no subcommand given";
        return false;
    }
    const std::string& name = args[0];
    if (name == "help" || name == "--help" || name == "-h") {
        options.help = true;
        if (args.size() > 1) {
            for (Subcommand c : {Subcommand::Status, Subcommand::Identify, Subcommand::Search, Subcommand::Install})
                if (args[1] == CommandName(c))
                    options.command = c;
        }
        return true;
    }
    for (Subcommand c : kCommands)
        if (name == CommandName(c))
            options.command = c;
    if (options.command == Subcommand::None) {
        std::vector<std::string> known = {"help"};
        for (Subcommand c : kCommands)
            known.push_back(CommandName(c));
        error = (name.size() > 1 && name[0] == '-' ? "unknown option '" : "unknown subcommand '") + name + "'" +
            Suggestion(name, name[0] == '-' ? std::vector<std::string> {"--help", "--version"} : known);
        return false;
    }
    if (options.help)
        return true;

    std::vector<std::string> targets;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "-q" || arg == "-v") {
                (arg == "-q" ? options.quiet : options.verbose) = true;
                continue;
            }
            std::string optName = arg;
            std::string value;
            bool hasInlineValue = false;
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                optName = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasInlineValue = true;
            }
            const OptionRule* option = nullptr;
            for (const OptionRule& o : kOptions)
                if (optName == o.name)
                    option = &o;
            if (!option) {
                if (LooksLikeSecretOption(optName)) {
                    error = "unknown option " + optName +
                        ": credentials are never taken from the command line; use --credentials FILE or "
                        "VX_ADMIN_ID, VX_ADMIN_PIN and VX_REMOTE_PIN";
                } else {
                    std::vector<std::string> all;
                    for (const OptionRule& o : kOptions)
                        all.push_back(o.name);
                    std::string hint = Suggestion(optName, OptionNames(options.command));
                    if (hint.empty())
                        hint = Suggestion(optName, all);
                    error = "unknown option " + optName + hint;
                }
                return false;
            }
            if (!(option->commands & Bit(options.command))) {
                error = "option " + optName + " does not apply to '" + CommandName(options.command) + "'";
                return false;
            }
            if (option->takesValue && !hasInlineValue) {
                if (i + 1 >= args.size()) {
                    error = "option " + optName + " needs a value";
                    return false;
                }
                value = args[++i];
            } else if (!option->takesValue && hasInlineValue) {
                error = "option " + optName + " takes no value";
                return false;
            }
            if (option->takesValue && value.empty()) {
                error = "option " + optName + " needs a value";
                return false;
            }
            if (optName == "--json")
                options.json = true;
            else if (optName == "--quiet")
                options.quiet = true;
            else if (optName == "--verbose")
                options.verbose = true;
            else if (optName == "--all")
                options.all = true;
            else if (optName == "--ask-pin")
                options.askPin = true;
            else if (optName == "--check")
                options.check = true;
            else if (optName == "--targets")
                options.targetsFile = value;
            else if (optName == "--max-failures") {
                if (!ParseCount(value, options.maxFailures, 1000000)) {
                    error = "--max-failures needs a whole number of at least 1";
                    return false;
                }
            } else if (optName == "--found")
                options.found = true;
            else if (optName == "--credentials")
                options.credentialsFile = value;
            else if (optName == "--package")
                options.packageFile = value;
            else if (optName == "--report")
                options.reportFile = value;
            else if (optName == "--retry-failed")
                options.retryReport = value;
            else if (optName == "--threads") {
                if (!ParseCount(value, options.threads, kMaxThreadsOption)) {
                    error = "--threads needs a whole number from 1 to " + std::to_string(kMaxThreadsOption);
                    return false;
                }
            }
            continue;
        }
        AddressSpan span;
        if (!ParseTarget(arg, span, error)) {
            std::vector<std::string> known;
            for (Subcommand c : kCommands)
                known.push_back(CommandName(c));
            error += Suggestion(arg, known);
            return false;
        }
        targets.push_back(arg);
    }
    // Counted before any range is expanded.
    if (!ExpandTargets(targets, options.addresses, error))
        return false;
    if (options.quiet && options.verbose) {
        error = "-q and -v do not go together";
        return false;
    }
    if (options.credentialsFile == "-" && options.targetsFile == "-") {
        error = "only one of --credentials and --targets can read standard input";
        return false;
    }
    if (options.credentialsFile == "-" && options.askPin) {
        error = "--ask-pin needs the terminal; it cannot go with --credentials -";
        return false;
    }
    const bool haveTargets = !options.addresses.empty() || !options.targetsFile.empty();

    switch (options.command) {
    case Subcommand::Search:
        if (!options.addresses.empty()) {
            error = "search takes no address";
            return false;
        }
        break;
    case Subcommand::Identify:
        if (!haveTargets) {
            error = "identify needs at least one address or --targets FILE";
            return false;
        }
        break;
    case Subcommand::Status:
        if (!haveTargets && options.credentialsFile.empty()) {
            error = "status needs addresses, --targets FILE or a --credentials file that lists them";
            return false;
        }
        break;
    case Subcommand::Install: {
        if (options.packageFile.empty()) {
            error = "install needs --package FILE";
            return false;
        }
        const int sources = (options.found ? 1 : 0) + (options.retryReport.empty() ? 0 : 1) + (haveTargets ? 1 : 0);
        if (sources > 1) {
            error = "give devices one way only: addresses or --targets, --found or --retry-failed REPORT";
            return false;
        }
        if (sources == 0 && options.credentialsFile.empty()) {
            error = "install needs addresses, --targets FILE, --found, --retry-failed REPORT or a --credentials file "
                    "that lists them";
            return false;
        }
        break;
    }
    default: break;
    }
    return true;
}

std::string UsageText(Subcommand command)
{
    switch (command) {
    case Subcommand::Status:
        return "Usage: vxinstall-cli status [--credentials FILE] [--json] ADDRESS...\n"
               "\n"
               "Reads the platform and command-service versions of each device and, when the\n"
               "device has credentials, the state and version of the application.\n"
               "\n"
               "  --credentials FILE  CSV with the header address,admin_id,admin_pin,remote_pin;\n"
               "                      without addresses, the file's addresses are the list\n"
               "  --json              print one JSON document instead of text\n"
               "\n"
               "Credentials come from VX_ADMIN_ID, VX_ADMIN_PIN and VX_REMOTE_PIN (defaults for\n"
               "every device) and from the credentials file, never from the command line.\n"
               "Exit status: 0 all devices answered, 1 some failed, 2 usage or input error.\n";
    case Subcommand::Identify:
        return "Usage: vxinstall-cli identify [--json] ADDRESS...\n"
               "\n"
               "Identifies each device (product name, device name, versions) and tells\n"
               "whether it is supported.\n"
               "\n"
               "  --json  print one JSON document instead of text\n"
               "\n"
               "Exit status: 0 all identified, 1 some not identified, 2 usage error.\n";
    case Subcommand::Search:
        return "Usage: vxinstall-cli search [--json]\n"
               "\n"
               "Searches the local segment by broadcast and lists the supported devices.\n"
               "Ctrl-C cancels the search.\n"
               "\n"
               "  --json  print one JSON document instead of text\n"
               "\n"
               "Exit status: 0 the search finished, 1 it failed or was cancelled, 2 usage error.\n";
    case Subcommand::Install:
        return "Usage: vxinstall-cli install --package FILE [--credentials FILE] [--threads N]\n"
               "                             [--report FILE] [--json]\n"
               "                             [ADDRESS... | --found | --retry-failed REPORT]\n"
               "\n"
               "Installs the package on the devices in parallel and reports each outcome.\n"
               "\n"
               "  --package FILE        the application package (.bin)\n"
               "  --credentials FILE    CSV with the header address,admin_id,admin_pin,remote_pin;\n"
               "                        without other devices, the file's addresses are the list\n"
               "  --threads N           installations at a time (default: MaxThreadCount setting)\n"
               "  --report FILE         write a CSV report: address,device_name,status,status_name,message\n"
               "  --found               install on every supported device a broadcast search finds\n"
               "  --retry-failed REPORT install on the devices that did not succeed in REPORT\n"
               "  --json                print one JSON document instead of text\n"
               "\n"
               "Credentials come from VX_ADMIN_ID, VX_ADMIN_PIN and VX_REMOTE_PIN (defaults for\n"
               "every device) and from the credentials file, never from the command line.\n"
               "Ctrl-C lets running installations finish and starts no more; a second Ctrl-C\n"
               "ends the program at once.\n"
               "Exit status: 0 all succeeded, 1 some failed, 2 usage or input error.\n";
    default:
        return "Usage: vxinstall-cli <subcommand> [options] [ADDRESS...]\n"
               "\n"
               "Subcommands:\n"
               "  status    versions and application state of devices\n"
               "  identify  product and device names of devices, and whether supported\n"
               "  search    find the supported devices of the local segment\n"
               "  install   install an application package on devices\n"
               "\n"
               "'vxinstall-cli <subcommand> --help' describes each one.\n";
    }
}
