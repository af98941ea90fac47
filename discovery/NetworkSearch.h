#pragma once
// One device search and what came of it, whatever its targets: the
// broadcast on the local segment (and to the subnet broadcast addresses it
// is given) or a paced sweep of address ranges. The object runs once,
// keeps one store of what it found (the supported devices and the others,
// each with the verdict that ruled it out), tells its observer of every
// identification as it happens, and hands the outcome back by value. Make
// one per search; it can be cancelled from the moment it exists.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "discovery/BroadcastSearch.h"
#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/SweepSearchOperation.h"
#include "discovery/SweepTargets.h"

// Where a search sends its request.
struct SearchSource {
    // The limited broadcast, and each pass also to these subnet broadcast
    // addresses (host byte order).
    static SearchSource Broadcast(std::vector<uint32_t> directedBroadcasts = {});
    // Every address of the ranges, paced, with retries to the silent ones.
    static SearchSource Range(SweepTargets targets);

    bool isRange = false;
    std::vector<uint32_t> directedBroadcasts;
    SweepTargets targets;
};

// How one search ended and what it found.
struct SearchOutcome {
    SearchResult result = SearchResult::NotStarted;
    // The supported devices, by address; a device that answered twice holds
    // its newer record.
    DeviceRecordMap found;
    // The answering devices that were not kept, one per address (the latest
    // verdict), in numeric address order; none of them is in found.
    std::vector<DeviceIdentification> leftOut;
    // Why a failed search could not send its requests; none when the
    // search did not fail, or not for that.
    SendFailure sendFailure;
};

class NetworkSearch {
public:
    // The observer, when given, hears of every answer on one of the search's
    // identification threads, one call at a time, and must outlive the
    // search.
    explicit NetworkSearch(SearchSource source, DeviceSearchObserver* observer = nullptr);
    ~NetworkSearch();
    NetworkSearch(const NetworkSearch&) = delete;
    NetworkSearch& operator=(const NetworkSearch&) = delete;

    // Runs the search, once per object; blocks until it has ended. Clears
    // deviceTable first and puts every supported device into it as well.
    // A second call returns NotStarted and changes nothing.
    SearchOutcome Run(DeviceRecordMap& deviceTable);
    // Any thread, at any time: a search under way ends soon (the broadcast
    // within about one receive time-out); one not yet started ends at once
    // as Cancelled.
    void Cancel();
    // A snapshot for progress displays; the broadcast fills the pass, the
    // answers and the identifications.
    SweepCounters Progress() const;
    // What the search has found so far (result NotStarted); Run hands back
    // the same with its result.
    SearchOutcome Findings() const;

    // The mechanics of the source, for their settings (destination, waits,
    // pace); set them before Run. Null for the other source.
    BroadcastSearch* Broadcast() { return m_broadcast.get(); }
    SweepSearchOperation* Range() { return m_range.get(); }

    // Where the source hands every identification, on the identification's
    // thread, several at once: puts a supported device into deviceTable and
    // the findings, any other into the left-out list, and tells the
    // observer, one outcome at a time.
    void Record(const DeviceIdentification& device, DeviceRecordMap& deviceTable);

private:
    std::unique_ptr<BroadcastSearch> m_broadcast;
    std::unique_ptr<SweepSearchOperation> m_range;
    DeviceSearchObserver* m_pObserver;
    // Held while an identification's outcome goes into the device table,
    // the lists and the observer.
    std::mutex m_reportLock;

    mutable std::mutex m_lock;  // guards the members below
    bool m_bRunCalled = false;
    uint64_t m_nRecorded = 0;
    DeviceRecordMap m_found;
    std::map<Ipv4Address, DeviceIdentification> m_leftOut;
};
