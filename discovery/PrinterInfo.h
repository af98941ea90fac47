#pragma once
// Turning found addresses into device records.
#include <cstdint>
#include <string>

#include "discovery/DeviceInfo.h"
#include "discovery/DeviceRecord.h"
#include "discovery/DeviceSearchOperation.h"

// A new record for the identified device (never null): supported when the
// model passes the filter and the device's versions reach 3.3 / 3.4.
DeviceRecord* BuildDeviceRecord(const DeviceInfo& info);
bool IsSupportedModel(const std::u16string& productName);
// Case-insensitive for A-Z only; an empty pattern occurs in every text.
bool ContainsNoCase(const std::u16string& text, const std::u16string& pattern);

constexpr double MIN_TANDRIL_VERSION = 3.3;
constexpr double MIN_NERID_VERSION = 3.4;

class CPrinterInfo {
public:
    // The record for a UTF-16 dotted address, or null (result set to -3)
    // when the device cannot be identified.
    static DeviceRecord* GetPrinterInfo(const std::u16string& address, int& result);

    // The search's callback: supported records go into targetMap (not
    // owning) and into DeviceTable (owning).
    class CPrinterSearchFunc : public DeviceSearchFunc {
    public:
        explicit CPrinterSearchFunc(DeviceRecordMap* targetMap) : m_pTargetMap(targetMap) {}
        void OnDeviceFound(const DeviceInfo* info) override;
        void OnSearchCompleted(int code) override;

    private:
        DeviceRecordMap* m_pTargetMap;
    };
};
