#pragma once
// Which records a front end lists as found devices.
#include <vector>

#include "discovery/DeviceRecord.h"

// Supported, with a product name.
bool IsListedDevice(const DeviceRecord& record);
// The listed records of a table, in its order.
std::vector<DeviceRecord> ListedDevices(const DeviceRecordMap& table);
