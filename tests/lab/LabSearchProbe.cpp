// vxlab-search-probe: runs one broadcast search, like "vxinstall-cli search
// --json", but with the search's waits and counts set from the command line
// so that lab tests need not wait the product's full seconds. Run it only
// inside a lab namespace (scripts/lab): it broadcasts.
//
//   vxlab-search-probe [--recv-timeout-ms N] [--max-failures N] [--passes N]
//                      [--ostra-ms N] [--snmp-attempt-ms N] [--snmp-attempts N]
//
// Prints one JSON document: {"result":R,"passes":P,"elapsedMs":T,
// "devices":[...]} with the device entries of the command line's search.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <json/value.h>

#include "cli/CliOutput.h"
#include "discovery/DeviceFilter.h"
#include "discovery/LookupWaits.h"
#include "discovery/NetworkSearch.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Settings.h"
#include "harness/LabNamespace.h"
#include "platform/CodePage.h"

namespace {

bool ParseCount(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= 3600000;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!vx::lab::InLabToolNamespace()) {
        std::fprintf(stderr, "vxlab-search-probe: broadcasts; run it inside a lab (scripts/lab -- ...)\n");
        return 2;
    }
    NetworkSearch networkSearch(SearchSource::Broadcast());
    BroadcastSearch& search = *networkSearch.Broadcast();
    LookupWaits& waits = GetLookupWaits();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        long value = 0;
        if (i + 1 >= argc || !ParseCount(argv[i + 1], value)) {
            std::fprintf(stderr, "vxlab-search-probe: %s needs a number\n", option.c_str());
            return 2;
        }
        ++i;
        if (option == "--recv-timeout-ms")
            search.m_nRecvTimeoutMs = static_cast<int32_t>(value);
        else if (option == "--max-failures")
            search.m_nMaxRecvFailures = static_cast<int32_t>(value);
        else if (option == "--passes")
            search.m_nMaxPasses = static_cast<int32_t>(value);
        else if (option == "--ostra-ms")
            waits.ostraReplyMs = static_cast<uint32_t>(value);
        else if (option == "--snmp-attempt-ms")
            waits.snmpAttemptMs = static_cast<uint32_t>(value);
        else if (option == "--snmp-attempts")
            waits.snmpAttempts = static_cast<int>(value);
        else {
            std::fprintf(stderr, "vxlab-search-probe: unknown option %s\n", option.c_str());
            return 2;
        }
    }

    InitLocale();
    LoadSettings();
    StartSnmp();

    DeviceRecordMap DeviceTable;
    const auto start = std::chrono::steady_clock::now();
    const SearchResult result = networkSearch.Run(DeviceTable).result;
    const auto elapsed = std::chrono::steady_clock::now() - start;

    Json::Value devices(Json::arrayValue);
    for (const DeviceRecord& record : ListedDevices(DeviceTable))
        devices.append(DeviceRecordJson(record.address.ToString(), &record));
    Json::Value document(Json::objectValue);
    document["result"] = static_cast<int>(result);
    document["passes"] = search.PassCount();
    document["elapsedMs"] =
        static_cast<Json::Int64>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    document["devices"] = devices;
    PrintText(JsonDocumentText(document));

    ClearDeviceTable(DeviceTable);
    SnmpCleanup();
    return result == SearchResult::Finished ? 0 : 1;
}
