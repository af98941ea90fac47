#include "ui/pages/BroadcastDeviceSearch.h"

#include "ui/app/InstallerSession.h"

int BroadcastDeviceSearch::Run(InstallerSession& /*session*/, DeviceRecordMap& searchIndex)
{
    return StartDeviceSearch(searchIndex);
}

void BroadcastDeviceSearch::Cancel()
{
    CancelDeviceSearch();
}
