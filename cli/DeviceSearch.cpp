#include "cli/DeviceSearch.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "cli/Interrupt.h"
#include "discovery/DeviceRecord.h"

int RunCancellableSearch(std::vector<const DeviceRecord*>& found)
{
    found.clear();
    DeviceRecordMap callerMap;
    int result;
    std::atomic<bool> ended{false};
    {
        // A Ctrl-C in the instant before the search is under way finds
        // nothing to cancel; keep asking until the search takes it or ends.
        InterruptWatcher watcher([&ended] {
            while (!CancelDeviceSearch() && !ended.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        result = StartDeviceSearch(callerMap);
        ended = true;
    }
    for (const auto& [address, record] : DeviceTable) {
        if (record && !record->productName.empty() && record->IsSupported()) found.push_back(record);
    }
    return result;
}

std::string SearchResultText(int result, std::size_t found)
{
    const std::string count = std::to_string(found) + (found == 1 ? " supported device" : " supported devices");
    switch (result) {
    case 0: return "Search finished: " + count + " found.";
    case 2: return "Search cancelled: " + count + " found.";
    case 100: return "Search could not start.";
    default: return "Search failed: " + count + " found.";
    }
}
