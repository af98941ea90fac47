#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/DeviceSearch.h"
#include "discovery/DeviceRecord.h"
#include "platform/CodePage.h"

int RunSearchCommand(const CliOptions& options)
{
    std::vector<const DeviceRecord*> found;
    const int result = RunCancellableSearch(found);

    Json::Value devices(Json::arrayValue);
    std::string text;
    for (const DeviceRecord* record : found) {
        const std::string address = Utf16ToUtf8(record->address);
        devices.append(DeviceRecordJson(address, record));
        text += DeviceRecordText(address, record) + "\n";
    }
    if (options.json) {
        Json::Value document(Json::objectValue);
        document["result"] = result;
        document["devices"] = devices;
        PrintText(JsonDocumentText(document));
    } else {
        if (!text.empty()) text += "\n";
        text += SearchResultText(result, found.size()) + "\n";
        PrintText(text);
    }
    return result == 0 ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}
