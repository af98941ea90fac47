#pragma once
// One sweep of address ranges and what came of it, as PrinterSearch is for
// the broadcast: the object owns the supported devices it found and those
// it left out, each with its verdict, and tells its observer of every
// identification as it happens. Make one per sweep; it can be cancelled
// from the moment it exists.
#include <vector>

#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/SearchFindings.h"
#include "discovery/SweepSearchOperation.h"

class SweepSearch {
public:
    // The observer, when given, hears of every answer on one of the sweep's
    // identification threads, one call at a time, and must outlive the
    // sweep.
    explicit SweepSearch(SweepTargets targets, DeviceSearchObserver* observer = nullptr);
    SweepSearch(const SweepSearch&) = delete;
    SweepSearch& operator=(const SweepSearch&) = delete;

    // Runs the sweep, once per object; blocks until it has ended. Clears
    // deviceTable first and puts every supported device into it as well as
    // into Found(). A second call returns NotStarted and changes nothing.
    SearchResult Run(DeviceRecordMap& deviceTable);
    // Any thread, at any time.
    void Cancel();

    DeviceRecordMap Found() const;
    // The answering devices that were not kept, in the order of the address
    // texts; none of them is in Found().
    std::vector<DeviceIdentification> LeftOut() const;

    // The sweep's settings (rate, retries, waits); set them before Run.
    SweepSearchOperation& Operation() { return m_operation; }

private:
    SweepSearchOperation m_operation;
    SearchFindings m_findings;
};
