#pragma once
// Where the per-device credentials of a run come from: defaults in the
// environment (VX_ADMIN_ID, VX_ADMIN_PIN, VX_REMOTE_PIN) and a CSV file with
// the header address,admin_id,admin_pin,remote_pin. Never the command line,
// which other users of the machine can read.
#include <functional>
#include <string>
#include <vector>

#include "jobs/CredentialsCsv.h"

// path "-" reads standard input; a FIFO or process substitution works.
bool LoadCredentialsFile(const std::string& path, CredentialsFile& file, std::string& error);

using EnvironmentLookup = std::function<const char*(const char*)>;
// The defaults for every device; an empty or unset variable gives nothing.
// False when a value is not UTF-8.
bool CredentialsFromEnvironment(const EnvironmentLookup& lookup, CredentialTexts& defaults, std::string& error);

struct TargetDevice {
    std::string address;
    CredentialTexts credentials;
    bool hasCredentials = false;
};

// The devices of a run with their credentials. addresses is the list from the
// command line (already validated); when it is empty the file's addresses are
// the list, otherwise file rows for other addresses are ignored. A non-empty
// cell of a device's row replaces that default; an empty cell keeps it. A
// device has credentials when any of the three texts is not empty. Repeated
// addresses are listed once. False when there is no device at all.
bool BuildTargetList(const std::vector<std::string>& addresses, const CredentialsFile* file,
                     const CredentialTexts& defaults, std::vector<TargetDevice>& targets, std::string& error);
