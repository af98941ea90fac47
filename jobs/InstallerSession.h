#pragma once
// The state a front end keeps between its steps: the devices found, the
// devices chosen with their credentials, the package, and the outcomes of
// the last run. One per front end (the wizard owns one, the command line
// owns one); no lock: only one search or job runs at a time.
#include <string>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallStatus.h"
#include "jobs/SelectionTable.h"

struct InstallerSession {
    // Identified devices. Emptied when the wizard leaves the package page,
    // at the start of every search (NetworkSearch::Run) and at exit; grows by
    // the search and by the lookup of a typed address.
    DeviceRecordMap DeviceTable;
    // Filled when Setup is pressed; emptied with DeviceTable by the wizard.
    SelectionMap SelectionTable;
    // The accepted package's full path; empty until one is accepted.
    std::u16string PackagePath;
    // Emptied at the start of every InstallJob::Execute, filled only by it.
    InstallOutcomeMap InstallOutcomeTable;
    // The device page rebuilds its list when it is shown next.
    bool DevicePageRefreshPending = false;

    // What the wizard does when it leaves the package page and at exit:
    // empties the three tables and drops the refresh request. PackagePath
    // stays.
    void ClearTables();
};
