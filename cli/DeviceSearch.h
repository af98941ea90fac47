#pragma once
// The broadcast search as the command line runs it: Ctrl-C cancels it.
#include <cstddef>
#include <string>
#include <vector>

struct DeviceRecord;

// Runs StartDeviceSearch and lists the supported records of DeviceTable in
// its order. Returns the search's result code (0 finished, 1 failed,
// 2 cancelled, 100 not started).
int RunCancellableSearch(std::vector<const DeviceRecord*>& found);

// "Search finished: 3 supported devices found." and the like.
std::string SearchResultText(int result, std::size_t found);
