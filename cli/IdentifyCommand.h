#pragma once
// vxinstall-cli identify.
#include "cli/CommandLine.h"
#include "jobs/InstallerSession.h"

// Returns the process exit status.
int RunIdentifyCommand(const CliOptions& options, InstallerSession& session);
