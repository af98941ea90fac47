#include "discovery/DeviceFilter.h"

bool IsListedDevice(const DeviceRecord& record)
{
    return !record.productName.empty() && record.IsSupported();
}

std::vector<DeviceRecordPtr> ListedDevices(const DeviceRecordMap& table)
{
    std::vector<DeviceRecordPtr> listed;
    for (const auto& [address, record] : table) {
        (void)address;
        if (record && IsListedDevice(*record))
            listed.push_back(record);
    }
    return listed;
}
