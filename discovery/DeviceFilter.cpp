/*
 * Picks out the supported records that have a product name, keeping the table's ascending address
 * order.
 */
#include "discovery/DeviceFilter.h"

bool IsListedDevice(const DeviceRecord& record)
{
    return !record.productName.empty() && record.IsSupported();
}

std::vector<DeviceRecord> ListedDevices(const DeviceRecordMap& table)
{
    std::vector<DeviceRecord> listed;
    // Each listed record is copied out of the table.
    for (const auto& entry : table)
        if (IsListedDevice(entry.second))
            listed.push_back(entry.second);
    return listed;
}
