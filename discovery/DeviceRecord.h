#pragma once
// Identified devices and the process-wide table that owns them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "protocol/OVDevice.h"

struct DeviceRecord {
    std::u16string deviceName;
    std::u16string productName;
    std::u16string address;
    int32_t supported = 0;
    std::unique_ptr<OVDevice> client;  // only for supported devices

    bool IsSupported() const { return supported != 0 && client != nullptr; }
};

// Address text -> record. std::u16string orders code unit by code unit, so
// 10.0.0.10 sorts before 10.0.0.9. Maps of this shape that are not
// DeviceTable only borrow their records.
using DeviceRecordMap = std::map<std::u16string, DeviceRecord*>;

// Owns its records (deleted by ClearDeviceTable or on replacement).
extern DeviceRecordMap DeviceTable;

void ClearDeviceTable();
// Puts a record under its address, destroying a different record stored there.
void PutDeviceRecord(DeviceRecordMap& table, DeviceRecord* record);

// -1 when a record was made (supported or not) and stored in DeviceTable and
// in record; -3 when the device cannot be identified (record unchanged).
int GetPrinterInfoForAddress(const std::u16string& address, DeviceRecord*& record);

// Clears DeviceTable and callerMap, runs the broadcast search and fills both
// with the supported devices. Result: 0 finished, 1 failed, 2 cancelled,
// 100 not started.
int StartDeviceSearch(DeviceRecordMap& callerMap);
// Asks a running StartDeviceSearch to stop (any thread). False when no
// search was under way to take the request.
bool CancelDeviceSearch();
