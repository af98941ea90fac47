#pragma once
// The device page's search, behind an interface so that tests can hand the
// page a search of their own (the product's search broadcasts, which only a
// lab namespace may see).
#include "discovery/SearchLoop.h"

struct InstallerSession;

class DeviceSearch {
public:
    virtual ~DeviceSearch() = default;
    // On the progress dialog's thread: clears session.DeviceTable, fills it
    // with the supported devices found and returns how the search ended.
    virtual SearchResult Run(InstallerSession& session) = 0;
    // On the user-interface thread while Run is under way; returns at once.
    virtual void Cancel() = 0;
};
