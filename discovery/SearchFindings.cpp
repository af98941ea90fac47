/*
 * Keeps one search's outcome under m_lock, while Recorder, on identification threads, builds
 * records in parallel and then reports them one at a time under m_reportLock.
 */
#include "discovery/SearchFindings.h"

#include "discovery/PrinterInfo.h"

bool SearchFindings::BeginRun()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Tested and set under one lock, so only one of two concurrent calls proceeds.
    if (m_bRunCalled)
        return false;
    m_bRunCalled = true;
    return true;
}

DeviceRecordMap SearchFindings::Found() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_found;
}

std::vector<DeviceIdentification> SearchFindings::LeftOut() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DeviceIdentification> devices;
    devices.reserve(m_leftOut.size());
    for (const auto& entry : m_leftOut)
        devices.push_back(entry.second);
    return devices;
}

void SearchFindings::Record(const DeviceIdentification& device)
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
    // Called after m_lock is released, so the observer can call Found() or LeftOut() without
    // deadlocking, while the caller's m_reportLock still keeps these calls one at a time.
    if (m_pObserver)
        m_pObserver->OnDeviceIdentified(device);
}

void SearchFindings::Recorder::OnDeviceFound(const DeviceInfo* info)
{
    if (!info)
        return;
    // The version query runs outside the lock, at once with those of other
    // devices.
    DeviceRecordPtr record = BuildDeviceRecord(*info);
    std::lock_guard<std::mutex> report(m_findings.m_reportLock);
    // Unsupported devices go into no table, only into the left-out list.
    if (record->IsSupported())
        PutDeviceRecord(m_deviceTable, record);
    m_findings.Record({record->address, record, record->verdict});
}

void SearchFindings::Recorder::OnDeviceNotIdentified(const std::u16string& address)
{
    std::lock_guard<std::mutex> report(m_findings.m_reportLock);
    m_findings.Record({address, nullptr, IdentifyVerdict::NotIdentified});
}

void SearchFindings::Recorder::OnSearchCompleted(SearchResult) {}
