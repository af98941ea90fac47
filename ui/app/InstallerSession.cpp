/*
 * Empties the session's tables and clears the refresh flag; PackagePath is left as it is.
 */
#include "ui/app/InstallerSession.h"

void InstallerSession::ClearTables()
{
    ClearDeviceTable();
    SelectionTable.clear();
    InstallOutcomeTable.clear();
    DevicePageRefreshPending = false;
}
