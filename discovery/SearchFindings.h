#pragma once
// What one search found, whether it broadcast or swept a range: the
// supported devices it kept and those it left out, each with the verdict
// that ruled it out. It tells its observer of every identification as it
// happens, and it lets its search run once.
#include <map>
#include <mutex>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchObserver.h"
#include "discovery/DeviceSearchOperation.h"

class SearchFindings {
public:
    // The observer, when given, hears of every answer on one of the search's
    // identification threads, one call at a time, and must outlive the
    // search.
    explicit SearchFindings(DeviceSearchObserver* observer) : m_pObserver(observer) {}
    SearchFindings(const SearchFindings&) = delete;
    SearchFindings& operator=(const SearchFindings&) = delete;

    // True the first time only: a search runs once per object.
    bool BeginRun();

    // The supported devices, by address; a device that answered twice
    // holds its newer record.
    DeviceRecordMap Found() const;
    // The answering devices that were not kept, one per address (the latest
    // verdict), in the order of the address texts (as in DeviceRecordMap);
    // none of them is in Found().
    std::vector<DeviceIdentification> LeftOut() const;

    // The callback a search installs for its operation (which owns it until
    // the search ends): builds a record for every identified answer (on the
    // identification's own thread, several at once), then, one answer at a
    // time, puts the supported ones into deviceTable and Found(), the others
    // into LeftOut(), and tells the observer.
    class Recorder : public DeviceSearchFunc {
    public:
        Recorder(SearchFindings& findings, DeviceRecordMap& deviceTable)
            : m_findings(findings), m_deviceTable(deviceTable)
        {
        }
        void OnDeviceFound(const DeviceInfo* info) override;
        void OnDeviceNotIdentified(const std::u16string& address) override;
        void OnSearchCompleted(SearchResult code) override;

    private:
        SearchFindings& m_findings;
        DeviceRecordMap& m_deviceTable;
    };

private:
    // On an identification thread; the caller holds m_reportLock.
    void Record(const DeviceIdentification& device);

    DeviceSearchObserver* m_pObserver;
    // Held while an identification's outcome goes into the device table,
    // the lists and the observer: one outcome at a time.
    std::mutex m_reportLock;

    mutable std::mutex m_lock;  // guards the members below
    bool m_bRunCalled = false;
    DeviceRecordMap m_found;
    std::map<std::u16string, DeviceIdentification> m_leftOut;
};
