#include "discovery/DeviceRecord.h"

void ClearDeviceTable(DeviceRecordMap& deviceTable)
{
    deviceTable.clear();
}

void PutDeviceRecord(DeviceRecordMap& table, const DeviceRecordPtr& record)
{
    if (!record)
        return;
    table[record->address] = record;
}
