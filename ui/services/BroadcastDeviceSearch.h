#pragma once
// The product's search: the broadcast on the local segment and the
// identification of every device that answers, one search object per Run.
#include <memory>
#include <mutex>

#include "ui/services/DeviceSearch.h"

class NetworkSearch;

class BroadcastDeviceSearch : public DeviceSearch {
public:
    BroadcastDeviceSearch();
    ~BroadcastDeviceSearch() override;

    SearchResult Run(InstallerSession& session) override;
    // Goes straight to the search under way; none under way: nothing to do.
    void Cancel() override;

private:
    std::mutex m_lock;
    std::shared_ptr<NetworkSearch> m_current;  // the search under way, if any
};
