#pragma once
// vxinstall-cli status, and the device list with credentials that status
// and install share.
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Credentials.h"

// Returns the process exit status.
int RunStatusCommand(const CliOptions& options);

// The devices of a run with their credentials, from addresses, the process
// environment and options.credentialsFile. Prints the reason and returns
// false on an input error.
bool ResolveTargets(const CliOptions& options, const std::vector<std::string>& addresses,
                    std::vector<TargetDevice>& targets);
