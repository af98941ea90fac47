#pragma once
// Identified devices and the tables that hold them.
#include <map>
#include <string>

#include "foundation/Ipv4Address.h"
#include "platform/FailureCause.h"

// Why a device was kept or left out when it was identified. The values are
// our own; nothing outside the process sees them.
enum class IdentifyVerdict : int {
    Supported = 0,            // model and versions pass
    UnsupportedModel = 1,     // the product name fails the model filter
    UnsupportedVersions = 2,  // a version is below its threshold (or not a number)
    NoServiceAnswer = 3,      // the installer service's version query failed
    NotIdentified = 4,        // no product name by OSTRA or SNMP: no record at all
};

// One identified device, as a value: what it is and what it said. It holds
// no connection; whoever talks to the device makes its own client.
struct DeviceRecord {
    Ipv4Address address;
    std::string deviceName;   // UTF-8
    std::string productName;  // UTF-8
    IdentifyVerdict verdict = IdentifyVerdict::UnsupportedModel;
    // The versions the device reported (-1 when unknown), and as the device
    // wrote them ("3.10"; empty when unknown).
    double tandrilVersion = -1.0;
    double neridVersion = -1.0;
    std::string tandrilVersionText;
    std::string neridVersionText;
    // Why the identification or the installer service's version query
    // failed, when it did (NoServiceAnswer).
    FailureCause cause {};

    bool IsSupported() const { return verdict == IdentifyVerdict::Supported; }
    bool operator==(const DeviceRecord& other) const;
    bool operator!=(const DeviceRecord& other) const { return !(*this == other); }
};

// Address -> record, in numeric address order.
using DeviceRecordMap = std::map<Ipv4Address, DeviceRecord>;

// Empties the table.
void ClearDeviceTable(DeviceRecordMap& deviceTable);
// Puts a record under its address, replacing whatever was stored there.
void PutDeviceRecord(DeviceRecordMap& table, const DeviceRecord& record);
// The record of an address; null when the table has none.
const DeviceRecord* FindDeviceRecord(const DeviceRecordMap& table, Ipv4Address address);
