#pragma once
// Identifying one address: the product and device names by OSTRA, or by
// SNMP when OSTRA gives no product name. Needs no search; any thread may
// call it.
#include "discovery/DeviceInfo.h"

// A DeviceInfo block (tracked allocation, released by the receiver) for
// the narrow dotted address, or null when no product name can be read.
DeviceInfo* GetDeviceInfo(const char* address);
// Names by SNMP into a 260-unit field; 1 when a text was obtained.
int GetProductName(const char* address, char16_t (&productName)[DEVICE_INFO_FIELD_SIZE]);
int GetDeviceName(const char* address, char16_t (&deviceName)[DEVICE_INFO_FIELD_SIZE]);
