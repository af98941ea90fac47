/*
 * Wraps one sweep operation and the findings it feeds. Run starts the sweep once, and Found and
 * LeftOut read the findings after it has ended.
 */
#include "discovery/SweepSearch.h"

#include <memory>

SweepSearch::SweepSearch(SweepTargets targets, DeviceSearchObserver* observer)
    : m_operation(std::move(targets)), m_findings(observer)
{
}

SearchResult SweepSearch::Run(DeviceRecordMap& deviceTable)
{
    if (!m_findings.BeginRun())
        return SearchResult::NotStarted;
    ClearDeviceTable(deviceTable);
    // The recorder is set before StartSearch and is given both the findings and deviceTable, so
    // each answer of the sweep reaches both.
    m_operation.SetCallback(std::make_unique<SearchFindings::Recorder>(m_findings, deviceTable));
    return m_operation.StartSearch();
}

void SweepSearch::Cancel()
{
    m_operation.CancelSearch();
}

DeviceRecordMap SweepSearch::Found() const
{
    return m_findings.Found();
}

std::vector<DeviceIdentification> SweepSearch::LeftOut() const
{
    return m_findings.LeftOut();
}
