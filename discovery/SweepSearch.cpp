#include "discovery/SweepSearch.h"

#include <memory>

#include "discovery/PrinterInfo.h"

class SweepSearch::Callback : public DeviceSearchFunc {
public:
    Callback(SweepSearch& search, DeviceRecordMap& deviceTable) : m_search(search), m_deviceTable(deviceTable) {}

    void OnDeviceFound(const DeviceInfo* info) override
    {
        if (!info)
            return;
        // The version query runs outside the lock, at once with others.
        DeviceRecordPtr record = BuildDeviceRecord(*info);
        std::lock_guard<std::mutex> report(m_search.m_reportLock);
        if (record->IsSupported())
            PutDeviceRecord(m_deviceTable, record);
        m_search.Record({record->address, record, record->verdict});
    }

    void OnDeviceNotIdentified(const std::u16string& address) override
    {
        std::lock_guard<std::mutex> report(m_search.m_reportLock);
        m_search.Record({address, nullptr, IdentifyVerdict::NotIdentified});
    }

    void OnSearchCompleted(SearchResult) override {}

private:
    SweepSearch& m_search;
    DeviceRecordMap& m_deviceTable;
};

SweepSearch::SweepSearch(SweepTargets targets, DeviceSearchObserver* observer)
    : m_operation(std::move(targets)), m_pObserver(observer)
{
}

SearchResult SweepSearch::Run(DeviceRecordMap& deviceTable)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bRunCalled)
            return SearchResult::NotStarted;
        m_bRunCalled = true;
    }
    ClearDeviceTable(deviceTable);
    m_operation.SetCallback(std::make_unique<Callback>(*this, deviceTable));
    return m_operation.StartSearch();
}

void SweepSearch::Cancel()
{
    m_operation.CancelSearch();
}

DeviceRecordMap SweepSearch::Found() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_found;
}

std::vector<DeviceIdentification> SweepSearch::LeftOut() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DeviceIdentification> devices;
    devices.reserve(m_leftOut.size());
    for (const auto& entry : m_leftOut)
        devices.push_back(entry.second);
    return devices;
}

void SweepSearch::Record(const DeviceIdentification& device)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (device.record && device.record->IsSupported()) {
            PutDeviceRecord(m_found, device.record);
            m_leftOut.erase(device.address);
        } else if (m_found.count(device.address) == 0) {
            m_leftOut[device.address] = device;
        }
    }
    if (m_pObserver)
        m_pObserver->OnDeviceIdentified(device);
}
