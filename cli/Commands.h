#pragma once
// The subcommands of vxinstall-cli. Each returns the process exit status.
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Credentials.h"

int RunStatusCommand(const CliOptions& options);
int RunIdentifyCommand(const CliOptions& options);
int RunSearchCommand(const CliOptions& options);
int RunInstallCommand(const CliOptions& options);

// The devices of a run with their credentials, from addresses, the process
// environment and options.credentialsFile. Prints the reason and returns
// false on an input error.
bool ResolveTargets(const CliOptions& options, const std::vector<std::string>& addresses,
                    std::vector<TargetDevice>& targets);
