/*
 * Identifies each address the command line names and prints one result for each, in address order.
 * The addresses are sorted first, then queried by QueryInParallel, each task filling only its own
 * slot of records. The slots are then read in the same order to build the JSON array and the text
 * lines.
 */
#include <algorithm>
#include <mutex>
#include <optional>

#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/IdentifyCommand.h"
#include "cli/StatusCommand.h"
#include "jobs/TargetAddresses.h"
#include "discovery/PrinterInfo.h"
#include "foundation/Ipv4Address.h"

int RunIdentifyCommand(const CliOptions& options, InstallerSession& session)
{
    std::vector<std::string> addresses;
    if (!GatherAddresses(options, addresses))
        return EXIT_USAGE_ERROR;
    // stable_sort keeps duplicate addresses in their given order; the output follows this order.
    std::stable_sort(addresses.begin(), addresses.end(), AddressLess);

    // Up to kMaxParallelQueries lookups at a time; each fills a table of its
    // own, and the session's table is written under a lock.
    std::vector<std::optional<DeviceRecord>> records(addresses.size());
    std::mutex tableLock;
    QueryInParallel(options.json, addresses.size(), "identified", [&](std::size_t i) {
        const std::optional<Ipv4Address> address = Ipv4Address::Parse(addresses[i]);
        if (!address)
            return false;
        // Each lookup gets its own table so that parallel tasks share none; only a found record
        // reaches the session's table, under tableLock.
        DeviceRecordMap own;
        std::optional<DeviceRecord>& record = records[i];
        GetPrinterInfoForAddress(own, *address, record);
        if (record) {
            std::lock_guard<std::mutex> lock(tableLock);
            PutDeviceRecord(session.DeviceTable, *record);
        }
        // Tells QueryInParallel whether this address was identified.
        return record.has_value();
    });

    Json::Value devices(Json::arrayValue);
    std::string text;
    std::size_t identified = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (records[i])
            ++identified;
        // A null record yields the address's "not identified" entry.
        const DeviceRecord* record = records[i] ? &*records[i] : nullptr;
        devices.append(DeviceRecordJson(addresses[i], record));
        text += DeviceRecordText(addresses[i], record) + "\n";
    }
    return PrintDeviceResults(options.json, devices, text, identified, addresses.size(), "identified");
}
