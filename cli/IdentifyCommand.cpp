#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/IdentifyCommand.h"
#include "discovery/PrinterInfo.h"
#include "platform/CodePage.h"

int RunIdentifyCommand(const CliOptions& options, InstallerSession& session)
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

        DeviceRecordPtr record;
        GetPrinterInfoForAddress(session.DeviceTable, Utf8ToUtf16(address), record);
        if (record) ++identified;
        devices.append(DeviceRecordJson(address, record.get()));
        text += DeviceRecordText(address, record.get()) + "\n";
    }
    return PrintDeviceResults(options.json, devices, text, identified, done.size(), "identified");
}
