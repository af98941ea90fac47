#include "discovery/PrinterSearch.h"

#include <memory>

#include "discovery/PrinterInfo.h"

PrinterSearch::PrinterSearch(DeviceSearchObserver* observer) : m_pObserver(observer) {}

SearchResult PrinterSearch::Run(DeviceRecordMap& deviceTable)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bRunCalled)
            return SearchResult::NotStarted;
        m_bRunCalled = true;
    }
    ClearDeviceTable(deviceTable);
    m_operation.SetCallback(std::make_unique<CPrinterSearchFunc>(*this, deviceTable));
    return m_operation.StartSearch();
}

void PrinterSearch::Cancel()
{
    m_operation.CancelSearch();
}

DeviceRecordMap PrinterSearch::Found() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_found;
}

std::vector<DeviceIdentification> PrinterSearch::LeftOut() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DeviceIdentification> devices;
    devices.reserve(m_leftOut.size());
    for (const auto& [address, device] : m_leftOut) {
        (void)address;
        devices.push_back(device);
    }
    return devices;
}

void PrinterSearch::Record(const DeviceIdentification& device)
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

void PrinterSearch::CPrinterSearchFunc::OnDeviceFound(const DeviceInfo* info)
{
    if (!info)
        return;
    // The version query runs outside the lock, at once with those of other
    // devices.
    DeviceRecordPtr record = BuildDeviceRecord(*info);
    std::lock_guard<std::mutex> report(m_search.m_reportLock);
    // Unsupported devices go into no table, only into the left-out list.
    if (record->IsSupported())
        PutDeviceRecord(m_deviceTable, record);
    m_search.Record({record->address, record, record->verdict});
}

void PrinterSearch::CPrinterSearchFunc::OnDeviceNotIdentified(const std::u16string& address)
{
    std::lock_guard<std::mutex> report(m_search.m_reportLock);
    m_search.Record({address, nullptr, IdentifyVerdict::NotIdentified});
}

void PrinterSearch::CPrinterSearchFunc::OnSearchCompleted(SearchResult) {}
