#pragma once
// vxinstall-cli install.
#include "cli/CommandLine.h"
#include "jobs/InstallerSession.h"

// Returns the process exit status.
int RunInstallCommand(const CliOptions& options, InstallerSession& session);
