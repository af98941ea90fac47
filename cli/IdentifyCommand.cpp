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
    if (options.json) {
        Json::Value document(Json::objectValue);
        document["devices"] = devices;
        PrintText(JsonDocumentText(document));
    } else {
        text += "\n" + std::to_string(identified) + " of " + std::to_string(done.size()) + " devices identified.\n";
        PrintText(text);
    }
    return identified == done.size() ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}
