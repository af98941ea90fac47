#pragma once
// One device search: the broadcast, the identification of every answer,
// and what came of it. The object owns the devices it kept (the supported
// ones) and those it left out, each with the verdict that ruled it out, and
// tells its observer of every identification as it happens. Make one per
// search; it can be cancelled from the moment it exists.
#include <vector>

#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/PrinterSearchOperation.h"
#include "discovery/SearchFindings.h"

class PrinterSearch {
public:
    // The observer, when given, hears of every answer on one of the search's
    // identification threads, one call at a time, and must outlive the
    // search.
    explicit PrinterSearch(DeviceSearchObserver* observer = nullptr);
    PrinterSearch(const PrinterSearch&) = delete;
    PrinterSearch& operator=(const PrinterSearch&) = delete;

    // Runs the search, once per object; blocks until it has ended. Clears
    // deviceTable first and puts every supported device into it as well as
    // into Found(). A second call returns NotStarted and changes nothing.
    SearchResult Run(DeviceRecordMap& deviceTable);
    // Any thread, at any time: a search under way ends within about one
    // receive time-out; one not yet started ends at once as Cancelled.
    void Cancel();

    // The supported devices, by address; a device that answered twice
    // holds its newer record.
    DeviceRecordMap Found() const;
    // The answering devices that were not kept, one per address (the latest
    // verdict), in the order of the address texts (as in DeviceRecordMap);
    // none of them is in Found().
    std::vector<DeviceIdentification> LeftOut() const;

    // The broadcast mechanics, for their settings (destination, waits);
    // set them before Run.
    PrinterSearchOperation& Operation() { return m_operation; }

    // The callback Run installs for its search (see SearchFindings::Recorder).
    class CPrinterSearchFunc : public SearchFindings::Recorder {
    public:
        CPrinterSearchFunc(PrinterSearch& search, DeviceRecordMap& deviceTable)
            : Recorder(search.m_findings, deviceTable)
        {
        }
    };

private:
    PrinterSearchOperation m_operation;
    SearchFindings m_findings;
};
