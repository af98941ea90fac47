/*
 * Builds either a broadcast search or a range sweep from a SearchSource, runs it once, and routes
 * each identification the source reports through Record. Record puts supported records into the
 * caller's table and m_found, and puts any other answer into m_leftOut keyed by address, all under
 * m_lock. m_reportLock makes whole reports take turns, so the observer hears one at a time.
 * Findings copies that store out under m_lock, and Run replaces its outcome with that copy once
 * the loop has ended.
 */
#include "discovery/NetworkSearch.h"

SearchSource SearchSource::Broadcast(std::vector<uint32_t> directedBroadcasts)
{
    SearchSource source;
    source.directedBroadcasts = std::move(directedBroadcasts);
    return source;
}

SearchSource SearchSource::Range(SweepTargets targets)
{
    SearchSource source;
    source.isRange = true;
    source.targets = std::move(targets);
    return source;
}

NetworkSearch::NetworkSearch(SearchSource source, DeviceSearchObserver* observer) : m_pObserver(observer)
{
    if (source.isRange) {
        m_range = std::make_unique<SweepSearchOperation>(std::move(source.targets));
    } else {
        m_broadcast = std::make_unique<BroadcastSearch>();
        m_broadcast->m_directedBroadcasts = std::move(source.directedBroadcasts);
    }
}

NetworkSearch::~NetworkSearch() = default;

SearchOutcome NetworkSearch::Run(DeviceRecordMap& deviceTable)
{
    SearchOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The flag is set under the lock, so two concurrent Run calls cannot both start; the later
        // one returns the default outcome, NotStarted.
        if (m_bRunCalled)
            return outcome;
        m_bRunCalled = true;
    }
    ClearDeviceTable(deviceTable);
    SearchLoop& loop = m_range ? static_cast<SearchLoop&>(*m_range) : *m_broadcast;
    loop.m_record = [this, &deviceTable](const DeviceIdentification& device) { Record(device, deviceTable); };
    outcome.result = m_range ? m_range->StartSearch() : m_broadcast->StartSearch();
    // Drops the callback, whose reference to deviceTable would dangle once Run returns.
    loop.m_record = nullptr;
    const SearchResult result = outcome.result;
    // Findings sets its result to NotStarted, so the loop's result is saved first and put back
    // afterwards.
    outcome = Findings();
    outcome.result = result;
    if (result == SearchResult::Failed)
        outcome.sendFailure = m_range ? m_range->LastSendFailure() : m_broadcast->LastSendFailure();
    return outcome;
}

SearchOutcome NetworkSearch::Findings() const
{
    SearchOutcome outcome;
    std::lock_guard<std::mutex> lock(m_lock);
    outcome.found = m_found;
    outcome.leftOut.reserve(m_leftOut.size());
    for (const auto& entry : m_leftOut)
        outcome.leftOut.push_back(entry.second);
    return outcome;
}

void NetworkSearch::Cancel()
{
    if (m_range)
        m_range->CancelSearch();
    else
        m_broadcast->CancelSearch();
}

SweepCounters NetworkSearch::Progress() const
{
    if (m_range)
        return m_range->Counters();
    SweepCounters counters;
    counters.pass = m_broadcast->PassCount();
    counters.passes = m_broadcast->m_nMaxPasses;
    std::lock_guard<std::mutex> lock(m_lock);
    // The broadcast counts nothing but identifications, so both counters take the number of Record
    // calls, whether the device was supported or not.
    counters.answers = m_nRecorded;
    counters.identified = m_nRecorded;
    return counters;
}

void NetworkSearch::Record(const DeviceIdentification& device, DeviceRecordMap& deviceTable)
{
    // Taken before m_lock and held through the observer call, so reports reach the observer one at
    // a time while Findings and Progress wait on m_lock only briefly.
    std::lock_guard<std::mutex> report(m_reportLock);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_nRecorded;
        // A device that was left out earlier and is now supported moves from m_leftOut to the
        // found store.
        if (device.record && device.record->IsSupported()) {
            // Unsupported devices go into no table, only into the left-out
            // list.
            PutDeviceRecord(deviceTable, *device.record);
            PutDeviceRecord(m_found, *device.record);
            m_leftOut.erase(device.address);
        } else if (m_found.count(device.address) == 0) {
            m_leftOut[device.address] = device;
        }
    }
    if (m_pObserver)
        m_pObserver->OnDeviceIdentified(device);
}
