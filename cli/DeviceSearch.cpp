#include "cli/DeviceSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "cli/CliOutput.h"
#include "cli/Interrupt.h"
#include "cli/TargetAddresses.h"
#include "discovery/DeviceFilter.h"
#include "discovery/PrinterInfo.h"

namespace {

// Keeps what the search rules out; called on the search's thread.
class LeftOutCollector : public DeviceSearchObserver {
public:
    void OnDeviceIdentified(const DeviceIdentification& device) override
    {
        if (device.record && IsListedDevice(*device.record))
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_devices.push_back(device);
    }
    std::vector<DeviceIdentification> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::move(m_devices);
    }

private:
    std::mutex m_lock;
    std::vector<DeviceIdentification> m_devices;
};

}  // namespace

SearchResult RunCancellableSearch(InstallerSession& session, std::vector<DeviceRecordPtr>& found,
                                  std::vector<DeviceIdentification>* leftOut)
{
    found.clear();
    DeviceRecordMap callerMap;
    LeftOutCollector collector;
    SearchResult result;
    std::atomic<bool> ended {false};
    PrintNote("Searching...");
    {
        // A Ctrl-C in the instant before the search is under way finds
        // nothing to cancel; keep asking until the search takes it or ends.
        InterruptWatcher watcher([&ended] {
            while (!CancelDeviceSearch() && !ended.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        result = StartDeviceSearch(session.DeviceTable, callerMap, &collector);
        ended = true;
    }
    found = ListedDevices(session.DeviceTable);
    std::stable_sort(found.begin(), found.end(), [](const DeviceRecordPtr& a, const DeviceRecordPtr& b) {
        return AddressLess16(a->address, b->address);
    });
    if (leftOut) {
        std::vector<DeviceIdentification> rest = collector.Take();
        // One entry per address: a device that answered twice counts once.
        std::stable_sort(rest.begin(), rest.end(), [](const DeviceIdentification& a, const DeviceIdentification& b) {
            return AddressLess16(a.address, b.address);
        });
        leftOut->clear();
        for (DeviceIdentification& d : rest) {
            if (!leftOut->empty() && leftOut->back().address == d.address)
                continue;
            bool listed = false;
            for (const DeviceRecordPtr& r : found)
                listed = listed || r->address == d.address;
            if (!listed)
                leftOut->push_back(std::move(d));
        }
    }
    return result;
}

std::string SearchResultText(SearchResult result, std::size_t found, std::size_t leftOut, bool listedAll)
{
    std::string count = std::to_string(found) + (found == 1 ? " supported device" : " supported devices") + " found";
    if (leftOut > 0)
        count += ", " + std::to_string(leftOut) + " left out" + (listedAll ? "" : " (--all lists them)");
    switch (result) {
    case SearchResult::Finished: return "Search finished: " + count + ".";
    case SearchResult::Cancelled: return "Search cancelled: " + count + ".";
    case SearchResult::NotStarted: return "Search could not start.";
    default: return "Search failed: " + count + ".";
    }
}
