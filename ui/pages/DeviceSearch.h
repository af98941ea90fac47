#pragma once
// The device page's search, behind an interface so that tests can hand the
// page a search of their own (the product's search broadcasts, which only a
// lab namespace may see).
#include "discovery/DeviceRecord.h"

struct InstallerSession;

class DeviceSearch {
public:
    virtual ~DeviceSearch() = default;
    // On the runner thread: clears session.DeviceTable and searchIndex, fills
    // both with the supported devices found and returns the search's result
    // (0 finished, 1 failed, 2 cancelled, 100 not started).
    virtual int Run(InstallerSession& session, DeviceRecordMap& searchIndex) = 0;
    // On the user-interface thread while Run is under way; returns at once.
    virtual void Cancel() = 0;
};
