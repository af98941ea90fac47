#pragma once
// Where the per-device credentials of a run come from: defaults in the
// environment (VX_ADMIN_ID, VX_ADMIN_PIN, VX_REMOTE_PIN) and a CSV file with
// the header address,admin_id,admin_pin,remote_pin, whose row "*" holds
// defaults too. Never the command line, which other users of the machine can
// read.
#include <functional>
#include <string>
#include <vector>

#include "jobs/CredentialsCsv.h"

// path "-" reads standard input; a FIFO or process substitution works.
// Standard input is read once: a second load of "-" gets the same text.
bool LoadCredentialsFile(const std::string& path, CredentialsFile& file, std::string& error);

using EnvironmentLookup = std::function<const char*(const char*)>;
// The defaults for every device; an empty or unset variable gives nothing.
// False when a value is not UTF-8.
bool CredentialsFromEnvironment(const EnvironmentLookup& lookup, CredentialTexts& defaults, std::string& error);

// Whether the environment gives credentials: VX_ADMIN_ID is set, even
// empty, or a PIN variable is not empty.
bool EnvironmentGivesCredentials(const EnvironmentLookup& lookup);

struct TargetDevice {
    std::string address;
    CredentialTexts credentials;
    bool hasCredentials = false;    // some text to log in with
    bool credentialsGiven = false;  // defaults were given, or a row of the file is for the device
};

// The devices of a run with their credentials. addresses is the list from the
// command line (already validated); when it is empty the file's addresses are
// the list, otherwise file rows for other addresses are ignored. A non-empty
// cell of a device's row (or of the default row, for a device without a row)
// replaces that default; an empty cell keeps it. A device has credentials
// when any of the three texts is not empty. defaultsGiven: the environment
// or --ask-pin gave credentials. Repeated addresses are listed once. False
// when there is no device at all.
bool BuildTargetList(const std::vector<std::string>& addresses, const CredentialsFile* file,
                     const CredentialTexts& defaults, std::vector<TargetDevice>& targets, std::string& error,
                     bool defaultsGiven = false);

// Why an installation must not start: "" when every target was given
// credentials, else the devices without and the ways to give them. No
// device is contacted without: an empty ID tried on every device of a site
// locks the accounts of devices that count failed log-ins.
std::string MissingCredentialsProblem(const std::vector<TargetDevice>& targets);

// install --found: the devices are not known before the search, so default
// credentials (the environment, --ask-pin or the file's row "*") must be
// given before it. "" when they are, else why not: a file that cannot be
// read or parsed, or no default credentials. The file is loaded here
// (standard input once); its warnings are left for the run to print.
std::string SearchCredentialsProblem(const std::string& credentialsFile, bool askPin);
