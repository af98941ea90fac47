/*
 * Runs one broadcast NetworkSearch per Run on the runner thread and lets the user-interface thread
 * cancel it. The search under way is reached through a shared pointer guarded by a mutex.
 */
#include "ui/services/BroadcastDeviceSearch.h"

#include "discovery/NetworkSearch.h"
#include "jobs/InstallerSession.h"

BroadcastDeviceSearch::BroadcastDeviceSearch() = default;

BroadcastDeviceSearch::~BroadcastDeviceSearch() = default;

SearchResult BroadcastDeviceSearch::Run(InstallerSession& session)
{
    auto search = std::make_shared<NetworkSearch>(SearchSource::Broadcast());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The search is published before it runs, so a Cancel arriving meanwhile finds it; the
        // lock is not held during the run.
        m_current = search;
    }
    const SearchResult result = search->Run(session.DeviceTable).result;
    std::lock_guard<std::mutex> lock(m_lock);
    // After the reset, a late Cancel finds nothing and does nothing.
    m_current.reset();
    return result;
}

void BroadcastDeviceSearch::Cancel()
{
    // The local copy keeps the search alive even if Run resets m_current while Cancel acts on it
    // outside the lock.
    std::shared_ptr<NetworkSearch> search;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        search = m_current;
    }
    if (search)
        search->Cancel();
}
