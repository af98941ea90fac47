#include "cli/DeviceSearch.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "cli/Interrupt.h"
#include "discovery/DeviceFilter.h"
#include "discovery/PrinterInfo.h"

SearchResult RunCancellableSearch(InstallerSession& session, std::vector<DeviceRecordPtr>& found)
{
    found.clear();
    DeviceRecordMap callerMap;
    SearchResult result;
    std::atomic<bool> ended{false};
    {
        // A Ctrl-C in the instant before the search is under way finds
        // nothing to cancel; keep asking until the search takes it or ends.
        InterruptWatcher watcher([&ended] {
            while (!CancelDeviceSearch() && !ended.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        result = StartDeviceSearch(session.DeviceTable, callerMap);
        ended = true;
    }
    found = ListedDevices(session.DeviceTable);
    return result;
}

std::string SearchResultText(SearchResult result, std::size_t found)
{
    const std::string count = std::to_string(found) + (found == 1 ? " supported device" : " supported devices");
    switch (result) {
    case SearchResult::Finished: return "Search finished: " + count + " found.";
    case SearchResult::Cancelled: return "Search cancelled: " + count + " found.";
    case SearchResult::NotStarted: return "Search could not start.";
    default: return "Search failed: " + count + " found.";
    }
}
