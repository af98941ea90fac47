/*
 * Compares, stores and finds DeviceRecord values in an address-keyed map that holds at most one
 * record per address.
 */
#include "discovery/DeviceRecord.h"

bool DeviceRecord::operator==(const DeviceRecord& other) const
{
    // Equality covers every field, including both versions in number and text form and the failure
    // cause.
    return address == other.address && deviceName == other.deviceName && productName == other.productName &&
        verdict == other.verdict && tandrilVersion == other.tandrilVersion && neridVersion == other.neridVersion &&
        tandrilVersionText == other.tandrilVersionText && neridVersionText == other.neridVersionText &&
        cause == other.cause;
}

void ClearDeviceTable(DeviceRecordMap& deviceTable)
{
    deviceTable.clear();
}

void PutDeviceRecord(DeviceRecordMap& table, const DeviceRecord& record)
{
    // A second record for the same address overwrites the first one instead of being ignored.
    table.insert_or_assign(record.address, record);
}

const DeviceRecord* FindDeviceRecord(const DeviceRecordMap& table, Ipv4Address address)
{
    const auto found = table.find(address);
    return found != table.end() ? &found->second : nullptr;
}
