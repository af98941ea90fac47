#include "cli/DeviceSearch.h"

#include <algorithm>

#include "cli/CliOutput.h"
#include "cli/Interrupt.h"
#include "jobs/TargetAddresses.h"
#include "discovery/DeviceFilter.h"
#include "discovery/PrinterSearch.h"

SearchResult RunCancellableSearch(InstallerSession& session, std::vector<DeviceRecordPtr>& found,
                                  std::vector<DeviceIdentification>* leftOut,
                                  const std::vector<uint32_t>& directedBroadcasts)
{
    found.clear();
    PrinterSearch search;
    search.Operation().m_directedBroadcasts = directedBroadcasts;
    SearchResult result;
    PrintNote("Searching...");
    {
        // The search exists before Ctrl-C can reach it, so no interrupt is
        // lost, however early it comes.
        InterruptWatcher watcher([&search] { search.Cancel(); });
        result = search.Run(session.DeviceTable);
        // A Ctrl-C while the last answers were identified still cancels.
        if (watcher.Interrupted() && result == SearchResult::Finished)
            result = SearchResult::Cancelled;
    }
    found = ListedDevices(search.Found());
    std::stable_sort(found.begin(), found.end(), [](const DeviceRecordPtr& a, const DeviceRecordPtr& b) {
        return AddressLess16(a->address, b->address);
    });
    if (leftOut) {
        *leftOut = search.LeftOut();
        std::stable_sort(leftOut->begin(), leftOut->end(),
                         [](const DeviceIdentification& a, const DeviceIdentification& b) {
                             return AddressLess16(a.address, b.address);
                         });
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
