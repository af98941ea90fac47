#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/SearchCommand.h"
#include "cli/DeviceSearch.h"
#include "discovery/DeviceRecord.h"
#include "platform/CodePage.h"

int RunSearchCommand(const CliOptions& options, InstallerSession& session)
{
    std::vector<DeviceRecordPtr> found;
    const SearchResult result = RunCancellableSearch(session, found);

    Json::Value devices(Json::arrayValue);
    std::string text;
    for (const DeviceRecordPtr& record : found) {
        const std::string address = Utf16ToUtf8(record->address);
        devices.append(DeviceRecordJson(address, record.get()));
        text += DeviceRecordText(address, record.get()) + "\n";
    }
    if (options.json) {
        Json::Value document(Json::objectValue);
        document["result"] = static_cast<int>(result);
        document["devices"] = devices;
        PrintText(JsonDocumentText(document));
    } else {
        if (!text.empty()) text += "\n";
        text += SearchResultText(result, found.size()) + "\n";
        PrintText(text);
    }
    return result == SearchResult::Finished ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}
