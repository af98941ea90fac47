#include "cli/Credentials.h"

#include <set>

#include "cli/InputFile.h"
#include "foundation/TerminalText.h"
#include "jobs/TargetAddresses.h"

bool LoadCredentialsFile(const std::string& path, CredentialsFile& file, std::string& error)
{
    std::string text;
    InputFileInfo info;
    if (!ReadInputFile(path, text, error, &info)) {
        error = "cannot read credentials file " + error;
        return false;
    }
    const std::string name = path == "-" ? "standard input" : path;
    if (!ParseCredentialsCsv(text, file, error)) {
        error = "credentials file " + name + ": " + error;
        return false;
    }
    file.name = name;
    for (std::string& warning : file.warnings)
        warning = "credentials file " + name + ", " + warning;
    if (info.othersCanRead)
        file.warnings.push_back("credentials file " + name +
                                " can be read by other users; chmod 600 it to keep the PINs private");
    return true;
}

bool CredentialsFromEnvironment(const EnvironmentLookup& lookup, CredentialTexts& defaults, std::string& error)
{
    defaults = CredentialTexts();
    struct Source {
        const char* name;
        std::string CredentialTexts::*field;
    };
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

bool BuildTargetList(const std::vector<std::string>& addresses, const CredentialsFile* file,
                     const CredentialTexts& defaults, std::vector<TargetDevice>& targets, std::string& error)
{
    targets.clear();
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
        if (!seen.insert(address).second)
            continue;
        TargetDevice target;
        target.address = address;
        target.credentials = defaults;
        if (file) {
            auto it = file->rows.find(address);
            if (it != file->rows.end()) {
                const CredentialTexts& row = it->second;
                if (!row.adminId.empty())
                    target.credentials.adminId = row.adminId;
                if (!row.adminPin.empty())
                    target.credentials.adminPin = row.adminPin;
                if (!row.remotePin.empty())
                    target.credentials.remotePin = row.remotePin;
            }
        }
        target.hasCredentials = target.credentials.Any();
        targets.push_back(target);
    }
    if (targets.empty()) {
        error = file ? "no device address: none on the command line and none in the credentials file"
                     : "no device address given";
        return false;
    }
    return true;
}
