#pragma once
// Turning identified addresses into device records, for the search
// (NetworkSearch) and for a typed address.
#include <cstdint>
#include <optional>
#include <string>

#include "discovery/DeviceInfo.h"
#include "discovery/DeviceRecord.h"

// The record of the identified device: supported when the model passes the
// filter and the device's versions reach 3.3 / 3.4. Its verdict says which
// test decided. Asks the device's installer service for its versions
// through a client of its own, which is gone when this returns.
DeviceRecord BuildDeviceRecord(const DeviceInfo& info);
bool IsSupportedModel(const std::u16string& productName);
// Case-insensitive for A-Z only; an empty pattern occurs in every text.
bool ContainsNoCase(const std::u16string& text, const std::u16string& pattern);

constexpr double MIN_TANDRIL_VERSION = 3.3;
constexpr double MIN_NERID_VERSION = 3.4;

// Results of GetPrinterInfoForAddress (and of CPrinterInfo::GetPrinterInfo).
enum class PrinterInfoResult : int {
    Identified = -1,     // a record was made, supported or not
    NotIdentified = -3,  // no product name by OSTRA or SNMP
};

class CPrinterInfo {
public:
    // The record for an address, or none (result set to NotIdentified) when
    // the device cannot be identified.
    static std::optional<DeviceRecord> GetPrinterInfo(Ipv4Address address, PrinterInfoResult& result);
};

// Identifies one address. Identified: a record was made (supported or not)
// and stored in deviceTable and in record. NotIdentified: record unchanged.
PrinterInfoResult GetPrinterInfoForAddress(DeviceRecordMap& deviceTable, Ipv4Address address,
                                           std::optional<DeviceRecord>& record);
