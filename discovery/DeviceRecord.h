#pragma once
// Identified devices and the tables that hold them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/FailureCause.h"
#include "protocol/OVDevice.h"

// Why a device was kept or left out when it was identified. The values are
// our own; nothing outside the process sees them.
enum class IdentifyVerdict : int {
    Supported = 0,            // model and versions pass
    UnsupportedModel = 1,     // the product name fails the model filter
    UnsupportedVersions = 2,  // a version is below its threshold (or not a number)
    NoServiceAnswer = 3,      // the installer service's version query failed
    NotIdentified = 4,        // no product name by OSTRA or SNMP: no record at all
};

struct DeviceRecord {
    std::u16string deviceName;
    std::u16string productName;
    std::u16string address;
    int32_t supported = 0;
    std::unique_ptr<OVDevice> client;  // only for supported devices

    // Set when the record was built from an identification.
    IdentifyVerdict verdict = IdentifyVerdict::UnsupportedModel;
    // The versions the device reported (-1 when unknown). A device rejected
    // for its versions has no client, so these are what says why.
    double reportedTandrilVersion = -1.0;
    double reportedNeridVersion = -1.0;
    // As the device wrote them ("3.10"); empty when unknown.
    std::string reportedTandrilVersionText;
    std::string reportedNeridVersionText;
    // Why the identification or the installer service's version query
    // failed, when it did (NoServiceAnswer).
    FailureCause cause {};

    bool IsSupported() const { return supported != 0 && client != nullptr; }
};

// A record lives as long as a table, a job or a task holds it.
using DeviceRecordPtr = std::shared_ptr<DeviceRecord>;

// Address text -> record. std::u16string orders code unit by code unit, so
// 10.0.0.10 sorts before 10.0.0.9.
using DeviceRecordMap = std::map<std::u16string, DeviceRecordPtr>;

// Empties the table; records still held elsewhere live on there.
void ClearDeviceTable(DeviceRecordMap& deviceTable);
// Puts a record under its address, replacing whatever was stored there.
void PutDeviceRecord(DeviceRecordMap& table, const DeviceRecordPtr& record);
