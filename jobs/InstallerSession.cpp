/*
 * Puts a session's tables back to empty and leaves the package path untouched.
 */
#include "jobs/InstallerSession.h"

void InstallerSession::ClearTables()
{
    ClearDeviceTable(DeviceTable);
    SelectionTable.clear();
    InstallOutcomeTable.clear();
    DevicePageRefreshPending = false;
}
