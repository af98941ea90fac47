#pragma once
// The tables one wizard works on: the devices found, the devices chosen for
// Setup, the accepted package path, the outcomes of the last Setup run and
// the device page's pending refresh. Every wizard object reaches them through
// one InstallerSession, never through the tables' own names.
#include <string>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallStatus.h"
#include "jobs/SelectionTable.h"

struct InstallerSession {
    DeviceRecordMap& DeviceTable = ::DeviceTable;
    SelectionMap& SelectionTable = ::SelectionTable;
    std::u16string& PackagePath = ::PackagePath;
    InstallOutcomeMap& InstallOutcomeTable = ::InstallOutcomeTable;
    // A Setup run ended while the device page was not on show.
    bool DevicePageRefreshPending = false;

    // DeviceTable, SelectionTable and InstallOutcomeTable emptied, the
    // refresh flag cleared. PackagePath keeps the last accepted path.
    void ClearTables();
};
