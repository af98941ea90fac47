#pragma once
// Turning identified addresses into device records, for the search
// (NetworkSearch) and for a typed address.
#include <cstdint>
#include <string>

#include "discovery/DeviceInfo.h"
#include "discovery/DeviceRecord.h"

// A new record for the identified device (never null): supported when the
// model passes the filter and the device's versions reach 3.3 / 3.4. Its
// verdict says which test decided.
DeviceRecordPtr BuildDeviceRecord(const DeviceInfo& info);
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
    // The record for a UTF-16 dotted address, or null (result set to
    // NotIdentified) when the device cannot be identified.
    static DeviceRecordPtr GetPrinterInfo(const std::u16string& address, PrinterInfoResult& result);
};

// Identifies one address. Identified: a record was made (supported or not)
// and stored in deviceTable and in record. NotIdentified: record unchanged.
PrinterInfoResult GetPrinterInfoForAddress(DeviceRecordMap& deviceTable, const std::u16string& address,
                                           DeviceRecordPtr& record);
