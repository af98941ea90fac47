#pragma once
// What a front end hears from a device search, device by device.
#include <optional>

#include "discovery/DeviceRecord.h"

// One answering address after its identification.
struct DeviceIdentification {
    Ipv4Address address;
    std::optional<DeviceRecord> record;  // none when the device could not be identified
    IdentifyVerdict verdict = IdentifyVerdict::NotIdentified;
};

// Called on one of the search's identification threads, one call at a
// time, once per identified or unidentifiable answer, kept or rejected, in
// the order in which the identifications finish; keep the work short, the
// outcomes of other answers wait meanwhile.
class DeviceSearchObserver {
public:
    virtual ~DeviceSearchObserver() = default;
    virtual void OnDeviceIdentified(const DeviceIdentification& device) = 0;
};
