#pragma once
// The sweep of address ranges as the command line runs it: the targets of
// search (typed and --targets, up to a /16) or of install --found, Ctrl-C
// to cancel (exit 130, with what was found so far), and the sweep's
// progress on standard error.
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "jobs/TargetAddresses.h"
#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/DeviceSearchOperation.h"
#include "jobs/InstallerSession.h"

// What a search of the command line came to.
struct SearchRun {
    SearchResult result = SearchResult::NotStarted;
    bool interrupted = false;  // a signal cancelled it
    std::vector<DeviceRecordPtr> found;
    std::vector<DeviceIdentification> leftOut;
};

// The ranges search sweeps: its typed targets and those of --targets.
// Empty (and true) when there are none. False with a message.
bool SearchTargetSpans(const CliOptions& options, std::vector<AddressSpan>& spans, std::string& error);

// One sweep of spans on the session's DeviceTable; found and left out in
// numeric address order, as the broadcast search lists them.
SearchRun RunCancellableSweep(InstallerSession& session, const std::vector<AddressSpan>& spans,
                              const CliOptions& options);

// search: the sweep when there are targets, else the broadcast search
// (with --broadcast's subnets). False with an exit status on an input error.
bool RunSearchOfOptions(const CliOptions& options, InstallerSession& session, SearchRun& run, int& exitStatus);

// install --found: a sweep of addresses when there are any, else the
// broadcast search.
SearchRun RunFoundSearch(InstallerSession& session, const std::vector<std::string>& addresses,
                         const CliOptions& options);
