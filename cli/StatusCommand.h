#pragma once
// vxinstall-cli status, and the device list with credentials that status
// and install share.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Credentials.h"

// Returns the process exit status.
int RunStatusCommand(const CliOptions& options);

// The addresses of options and of its --targets file, each once, in the
// order given. Prints the reason and returns false on an input error.
bool GatherAddresses(const CliOptions& options, std::vector<std::string>& addresses);

// The devices of a run with their credentials, from addresses, the process
// environment, options.credentialsFile and --ask-pin. Prints the reason and
// returns false on an input error, a credential the locale's character set
// cannot carry among them; prints the credentials file's warnings.
bool ResolveTargets(const CliOptions& options, const std::vector<std::string>& addresses,
                    std::vector<TargetDevice>& targets);

// Queries that upload nothing run this many at a time, whatever
// MaxThreadCount says.
constexpr std::size_t kMaxParallelQueries = 16;

// Calls work(i) for every i below count, kMaxParallelQueries at a time, for
// queries over addresses,
// with their progress on standard error (addresses done of the total, how
// many of them work(i) found as wanted, named by succeededWord, and the time
// left): the live block when standard error and standard output are
// terminals, else the plain status line; nothing with -q or --json.
void QueryInParallel(bool json, std::size_t count, const std::string& succeededWord,
                     const std::function<bool(std::size_t)>& work);
