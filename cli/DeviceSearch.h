#pragma once
// The broadcast search as the command line runs it: Ctrl-C cancels it, and
// "Searching..." on standard error says that it is under way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/DeviceSearchOperation.h"
#include "jobs/InstallerSession.h"

// Runs one search on the session's DeviceTable (Ctrl-C cancels it) and
// lists its listed records (IsListedDevice) in numeric address order. Every
// answering device the search left out (unsupported or not identified) goes
// to leftOut, in numeric address order. Returns the search's result.
// directedBroadcasts: subnet broadcast addresses (host order) each pass
// also goes to.
SearchResult RunCancellableSearch(InstallerSession& session, std::vector<DeviceRecordPtr>& found,
                                  std::vector<DeviceIdentification>* leftOut = nullptr,
                                  const std::vector<uint32_t>& directedBroadcasts = {});

// "Search finished: 3 supported devices found." and the like; with leftOut,
// ", 2 left out (--all lists them)".
std::string SearchResultText(SearchResult result, std::size_t found, std::size_t leftOut = 0, bool listedAll = false);
