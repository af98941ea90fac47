#pragma once
// vxinstall-cli search.
#include "cli/CommandLine.h"
#include "jobs/InstallerSession.h"

// Returns the process exit status.
int RunSearchCommand(const CliOptions& options, InstallerSession& session);
