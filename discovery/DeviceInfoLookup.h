#pragma once
// Identifying one address: the product and device names by OSTRA, or by
// SNMP when OSTRA gives no product name. Needs no search; any thread may
// call it.
#include <optional>
#include <string>

#include "discovery/DeviceInfo.h"

// The names of the device at the narrow dotted address, or none when no
// product name can be read.
std::optional<DeviceInfo> GetDeviceInfo(const char* address);
// Names by SNMP, cut to kMaxNameUnits; 1 when a text was obtained.
int GetProductName(const char* address, std::u16string& productName);
int GetDeviceName(const char* address, std::u16string& deviceName);
