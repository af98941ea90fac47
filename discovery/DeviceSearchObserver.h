#pragma once
// What a front end hears from a device search, device by device.
#include <string>

#include "discovery/DeviceRecord.h"

// One answering address after its identification.
struct DeviceIdentification {
    std::u16string address;
    DeviceRecordPtr record;  // null when the device could not be identified
    IdentifyVerdict verdict = IdentifyVerdict::NotIdentified;
};

// Called on the search's receiving thread, once per identified or
// unidentifiable answer, kept or rejected; keep the work short, the next
// answers wait meanwhile. The record may be kept.
class DeviceSearchObserver {
public:
    virtual ~DeviceSearchObserver() = default;
    virtual void OnDeviceIdentified(const DeviceIdentification& device) = 0;
};
