/*
 * Gathers the credentials for each device of a run and refuses a run before any device is
 * contacted. A CSV file is loaded and parsed, and standard input is kept so it can be loaded
 * twice. Default texts come from the environment through a lookup function. BuildTargetList lays
 * each device's row, or the "*" row, over those defaults. MissingCredentialsProblem and
 * SearchCredentialsProblem turn the outcome into a message that stops the run.
 */
#include "cli/Credentials.h"

#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "cli/InputFile.h"
#include "foundation/TerminalText.h"
#include "jobs/TargetAddresses.h"

bool LoadCredentialsFile(const std::string& path, CredentialsFile& file, std::string& error)
{
    // A run that needs the file before its search and again for its devices
    // gets standard input's text both times.
    static std::optional<std::pair<std::string, InputFileInfo>> standardInput;
    std::string text;
    InputFileInfo info;
    // The first load of "-" reads and stores the text. Later loads reuse it, since standard input
    // cannot be read again.
    if (path == "-" && standardInput) {
        text = standardInput->first;
        info = standardInput->second;
    } else if (!ReadInputFile(path, text, error, &info)) {
        error = "cannot read credentials file " + error;
        return false;
    } else if (path == "-") {
        standardInput.emplace(text, info);
    }
    const std::string name = path == "-" ? "standard input" : path;
    if (!ParseCredentialsCsv(text, file, error)) {
        error = "credentials file " + name + ": " + error;
        return false;
    }
    file.name = name;
    for (std::string& warning : file.warnings)
        warning = "credentials file " + name + ", " + warning;
    // The permission warning goes after the row warnings, and the load still succeeds.
    if (info.othersCanRead)
        file.warnings.push_back("credentials file " + name +
                                " can be read by other users; chmod 600 it to keep the PINs private");
    return true;
}

bool CredentialsFromEnvironment(const EnvironmentLookup& lookup, CredentialTexts& defaults, std::string& error)
{
    // Reset first so that a variable left unset leaves an empty text rather than a value from the
    // caller.
    defaults = CredentialTexts();
    struct Source {
        const char* name;
        std::string CredentialTexts::*field;
    };
    // Member pointers let one loop fill each of the three fields from its variable.
    static const Source sources[] = {
        {"VX_ADMIN_ID", &CredentialTexts::adminId},
        {"VX_ADMIN_PIN", &CredentialTexts::adminPin},
        {"VX_REMOTE_PIN", &CredentialTexts::remotePin},
    };
    for (const Source& s : sources) {
        const char* value = lookup(s.name);
        if (!value)
            continue;
        std::string text(value);
        if (!IsValidUtf8(text)) {
            error = std::string("environment variable ") + s.name + " is not valid UTF-8";
            return false;
        }
        defaults.*s.field = text;
    }
    return true;
}

bool EnvironmentGivesCredentials(const EnvironmentLookup& lookup)
{
    const char* pin = lookup("VX_ADMIN_PIN");
    const char* remotePin = lookup("VX_REMOTE_PIN");
    return lookup("VX_ADMIN_ID") != nullptr || (pin && *pin) || (remotePin && *remotePin);
}

bool BuildTargetList(const std::vector<std::string>& addresses, const CredentialsFile* file,
                     const CredentialTexts& defaults, std::vector<TargetDevice>& targets, std::string& error,
                     bool defaultsGiven)
{
    targets.clear();
    // The file supplies the addresses only when the command line gave none. Otherwise its rows
    // only add credentials for the listed addresses.
    const bool fileIsList = addresses.empty() && file;
    const std::vector<std::string>& list = fileIsList ? file->addresses : addresses;
    // Typed addresses and targets files were counted as they were read; a
    // file that is the list is counted here (its rows are distinct).
    if (fileIsList && !CheckRunTotal(list.size(), error)) {
        error = "credentials file" + (file->name.empty() ? std::string() : " " + file->name) + ": " + error;
        return false;
    }
    std::set<std::string> seen;
    for (const std::string& address : list) {
        // A repeated address keeps the position of its first appearance and is skipped after that.
        if (!seen.insert(address).second)
            continue;
        TargetDevice target;
        target.address = address;
        target.credentials = defaults;
        const CredentialTexts* row = nullptr;
        if (file) {
            auto it = file->rows.find(address);
            // An exact row for the address wins, then the "*" row, then nothing.
            row = it != file->rows.end() ? &it->second : file->defaultRow ? &*file->defaultRow : nullptr;
        }
        // Only non-empty cells override. For example, environment PIN "1111" and a row with an
        // empty admin_pin and remote_pin "22" give PIN "1111" and remote PIN "22".
        if (row) {
            if (!row->adminId.empty())
                target.credentials.adminId = row->adminId;
            if (!row->adminPin.empty())
                target.credentials.adminPin = row->adminPin;
            if (!row->remotePin.empty())
                target.credentials.remotePin = row->remotePin;
        }
        target.hasCredentials = target.credentials.Any();
        // A matching row counts as given even when all its cells are empty, so such a device
        // passes MissingCredentialsProblem with nothing to log in with.
        target.credentialsGiven = defaultsGiven || row != nullptr || target.hasCredentials;
        targets.push_back(target);
    }
    // This happens when no addresses were typed and there is no file, or the file lists no
    // address.
    if (targets.empty()) {
        error = file ? "no device address: none on the command line and none in the credentials file"
                     : "no device address given";
        return false;
    }
    return true;
}

namespace {

const char* const kWaysToGiveCredentials =
    "set VX_ADMIN_ID and VX_ADMIN_PIN (and VX_REMOTE_PIN where a device needs it), use --ask-pin, or give "
    "--credentials FILE";

}  // namespace

std::string MissingCredentialsProblem(const std::vector<TargetDevice>& targets)
{
    std::vector<const TargetDevice*> missing;
    for (const TargetDevice& target : targets)
        if (!target.credentialsGiven)
            missing.push_back(&target);
    if (missing.empty())
        return "";
    std::string devices = missing.front()->address;
    if (missing.size() > 1)
        devices += " and " + std::to_string(missing.size() - 1) + " other device(s)";
    return "no credentials for " + devices + "; nothing was contacted: " + kWaysToGiveCredentials +
        " with a row for each device or a default row '*'";
}

std::string SearchCredentialsProblem(const std::string& credentialsFile, bool askPin)
{
    std::string error;
    CredentialsFile file;
    // A bad credentials file fails at once, not after a search.
    if (!credentialsFile.empty() && !LoadCredentialsFile(credentialsFile, file, error))
        return error;
    // Any one source of defaults is enough: the PIN prompt, the file's "*" row, or the process
    // environment read through getenv.
    if (askPin || file.defaultRow || EnvironmentGivesCredentials([](const char* name) { return std::getenv(name); }))
        return "";
    return std::string("install --found needs default credentials before it searches; nothing was contacted: ") +
        kWaysToGiveCredentials + " with a default row '*'";
}
