#include <algorithm>
#include <mutex>

#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/IdentifyCommand.h"
#include "cli/StatusCommand.h"
#include "jobs/TargetAddresses.h"
#include "discovery/PrinterInfo.h"
#include "platform/CodePage.h"

int RunIdentifyCommand(const CliOptions& options, InstallerSession& session)
{
    std::vector<std::string> addresses;
    if (!GatherAddresses(options, addresses))
        return EXIT_USAGE_ERROR;
    std::stable_sort(addresses.begin(), addresses.end(), AddressLess);

    // Up to kMaxParallelQueries lookups at a time; each fills a table of its
    // own, and the session's table is written under a lock.
    std::vector<DeviceRecordPtr> records(addresses.size());
    std::mutex tableLock;
    QueryInParallel(options.json, addresses.size(), "identified", [&](std::size_t i) {
        DeviceRecordMap own;
        DeviceRecordPtr record;
        GetPrinterInfoForAddress(own, Utf8ToUtf16(addresses[i]), record);
        records[i] = record;
        if (record) {
            std::lock_guard<std::mutex> lock(tableLock);
            PutDeviceRecord(session.DeviceTable, record);
        }
        return record != nullptr;
    });

    Json::Value devices(Json::arrayValue);
    std::string text;
    std::size_t identified = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (records[i])
            ++identified;
        devices.append(DeviceRecordJson(addresses[i], records[i].get()));
        text += DeviceRecordText(addresses[i], records[i].get()) + "\n";
    }
    return PrintDeviceResults(options.json, devices, text, identified, addresses.size(), "identified");
}
