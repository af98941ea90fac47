#pragma once
// A device search for tests of the wizard: fills DeviceTable with the
// devices it is given, without any network traffic, and counts its runs.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallerSession.h"
#include "ui/services/DeviceSearch.h"

namespace vx::test {

struct FakeDevice {
    std::u16string address;
    std::u16string productName = u"Vx C3500";
    std::u16string deviceName;
    bool supported = true;
    bool client = true;
};

class FakeDeviceSearch : public DeviceSearch {
public:
    SearchResult Run(InstallerSession& session) override
    {
        ++runs;
        ClearDeviceTable(session.DeviceTable);
        for (const FakeDevice& device : devices) {
            auto record = std::make_shared<DeviceRecord>();
            record->address = device.address;
            record->productName = device.productName;
            record->deviceName = device.deviceName;
            record->supported = device.supported ? 1 : 0;
            if (device.client)
                record->client = std::make_unique<OVDevice>(device.address);
            PutDeviceRecord(session.DeviceTable, record);
        }
        return result;
    }
    void Cancel() override { ++cancels; }

    std::vector<FakeDevice> devices;
    SearchResult result = SearchResult::Finished;
    std::atomic<int> runs {0};
    std::atomic<int> cancels {0};
};

}  // namespace vx::test
