/*
 * Joins a PrinterSearchOperation to its SearchFindings. Run installs a callback that records into
 * both the findings and deviceTable, then starts the search, and the result queries read the
 * findings.
 */
#include "discovery/PrinterSearch.h"

#include <memory>

PrinterSearch::PrinterSearch(DeviceSearchObserver* observer) : m_findings(observer) {}

SearchResult PrinterSearch::Run(DeviceRecordMap& deviceTable)
{
    // BeginRun comes first so that a repeated call leaves deviceTable untouched.
    if (!m_findings.BeginRun())
        return SearchResult::NotStarted;
    ClearDeviceTable(deviceTable);
    m_operation.SetCallback(std::make_unique<CPrinterSearchFunc>(*this, deviceTable));
    return m_operation.StartSearch();
}

void PrinterSearch::Cancel()
{
    m_operation.CancelSearch();
}

DeviceRecordMap PrinterSearch::Found() const
{
    return m_findings.Found();
}

std::vector<DeviceIdentification> PrinterSearch::LeftOut() const
{
    return m_findings.LeftOut();
}
