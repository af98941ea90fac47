#pragma once
// The broadcast search as the command line runs it: Ctrl-C cancels it.
#include <cstddef>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchOperation.h"
#include "jobs/InstallerSession.h"

// Runs StartDeviceSearch on the session's DeviceTable and lists its listed
// records (IsListedDevice) in its order. Returns the search's result.
SearchResult RunCancellableSearch(InstallerSession& session, std::vector<DeviceRecordPtr>& found);

// "Search finished: 3 supported devices found." and the like.
std::string SearchResultText(SearchResult result, std::size_t found);
