#pragma once
// A device search for tests of the wizard: fills DeviceTable with the
// devices it is given, without any network traffic, and counts its runs.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "platform/CodePage.h"
#include "jobs/InstallerSession.h"
#include "ui/services/DeviceSearch.h"

namespace vx::test {

struct FakeDevice {
    std::u16string address;
    std::u16string productName = u"Vx C3500";
    std::u16string deviceName;
    bool supported = true;
    bool client = true;  // false: its installer service did not answer
};

class FakeDeviceSearch : public DeviceSearch {
public:
    SearchResult Run(InstallerSession& session) override
    {
        ++runs;
        ClearDeviceTable(session.DeviceTable);
        for (const FakeDevice& device : devices) {
            DeviceRecord record;
            record.address = *Ipv4Address::Parse(device.address);
            record.productName = Utf16ToUtf8(device.productName);
            record.deviceName = Utf16ToUtf8(device.deviceName);
            // A supported model whose installer service fell silent is not
            // listed either.
            record.verdict = !device.supported ? IdentifyVerdict::UnsupportedModel
                : device.client                ? IdentifyVerdict::Supported
                                               : IdentifyVerdict::NoServiceAnswer;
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
