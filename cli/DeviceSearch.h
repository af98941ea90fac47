#pragma once
// The device search as the command line runs it, whatever its targets:
// the broadcast (with --broadcast's subnets), or a sweep of the ranges that
// search was given (typed and --targets, up to a /8, less --exclude's) or of
// install --found's addresses. Ctrl-C cancels it (exit 130, with what was found so
// far); standard error says that it is under way, and a sweep shows its
// progress there.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "cli/CommandLine.h"
#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/NetworkSearch.h"
#include "jobs/InstallerSession.h"
#include "jobs/TargetAddresses.h"

// What a search of the command line came to: the listed devices
// (IsListedDevice) and those left out (unsupported or not identified), both
// in numeric address order.
struct SearchRun {
    SearchResult result = SearchResult::NotStarted;
    bool interrupted = false;  // a signal cancelled the sweep
    std::vector<DeviceRecord> found;
    std::vector<DeviceIdentification> leftOut;
    // The targets' addresses --exclude and --exclude-file left out; empty
    // without exclusions.
    std::optional<uint64_t> excluded;
    SendFailure sendFailure;  // why a failed search could not send, if it could not
};

// The search's send failure in words ("cannot send to 255.255.255.255:
// network is unreachable"), on standard error; nothing when there is none.
void PrintSendFailure(const SearchRun& run);
// The same for the JSON's "searchError": the words, or null.
Json::Value SendFailureJson(const SearchRun& run);

// Runs one search from source on the session's DeviceTable; options give a
// sweep its pace and retries and say whether its progress is shown.
SearchRun RunCancellableSearch(InstallerSession& session, SearchSource source, const CliOptions& options,
                               std::optional<uint64_t> excluded = std::nullopt);

// The ranges search sweeps: its typed targets and those of --targets.
// Empty (and true) when there are none. False with a message.
bool SearchTargetSpans(const CliOptions& options, std::vector<AddressSpan>& spans, std::string& error);
// What --exclude and --exclude-file leave out. False with a message.
bool SearchExclusionSpans(const CliOptions& options, std::vector<AddressSpan>& spans, std::string& error);

// search: the sweep when there are targets, else the broadcast (with
// --broadcast's subnets). False with an exit status on an input error.
bool RunSearchOfOptions(const CliOptions& options, InstallerSession& session, SearchRun& run, int& exitStatus);

// install --found: a sweep of addresses when there are any, else the
// broadcast.
SearchRun RunFoundSearch(InstallerSession& session, const std::vector<std::string>& addresses,
                         const CliOptions& options);

// "Search finished: 3 supported devices found." and the like; with leftOut,
// ", 2 left out (--all lists them)"; with excluded, ", 256 addresses
// excluded".
std::string SearchResultText(SearchResult result, std::size_t found, std::size_t leftOut = 0, bool listedAll = false,
                             std::optional<uint64_t> excluded = std::nullopt);
