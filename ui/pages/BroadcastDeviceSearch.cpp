/*
 * Runs the product's search through StartDeviceSearch on the session's DeviceTable and the search
 * index, and stops it through CancelDeviceSearch.
 */
#include "ui/pages/BroadcastDeviceSearch.h"

#include "discovery/PrinterInfo.h"
#include "jobs/InstallerSession.h"

int BroadcastDeviceSearch::Run(InstallerSession& session, DeviceRecordMap& searchIndex)
{
    return static_cast<int>(StartDeviceSearch(session.DeviceTable, searchIndex));
}

void BroadcastDeviceSearch::Cancel()
{
    CancelDeviceSearch();
}
