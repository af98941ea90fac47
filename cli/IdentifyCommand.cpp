#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "discovery/DeviceRecord.h"
#include "platform/CodePage.h"

int RunIdentifyCommand(const CliOptions& options)
{
    Json::Value devices(Json::arrayValue);
    std::string text;
    std::size_t identified = 0;
    std::vector<std::string> done;
    for (const std::string& address : options.addresses) {
        bool repeated = false;
        for (const std::string& d : done) repeated = repeated || d == address;
        if (repeated) continue;
        done.push_back(address);

        DeviceRecord* record = nullptr;
        GetPrinterInfoForAddress(Utf8ToUtf16(address), record);
        if (record) ++identified;
        devices.append(DeviceRecordJson(address, record));
        text += DeviceRecordText(address, record) + "\n";
    }
    return PrintDeviceResults(options.json, devices, text, identified, done.size(), "identified");
}
