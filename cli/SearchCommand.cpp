/*
 * Runs a device search from the command-line options, prints what it found as text or as one JSON
 * document, and turns the outcome into the process exit status. The found records always go out;
 * the left-out identifications go out only with options.all. Send failures are printed after the
 * listing.
 */
#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/DeviceSearch.h"
#include "cli/Interrupt.h"
#include "cli/SearchCommand.h"
#include "discovery/DeviceRecord.h"
#include "platform/CodePage.h"

int RunSearchCommand(const CliOptions& options, InstallerSession& session)
{
    SearchRun run;
    int inputError = EXIT_USAGE_ERROR;
    // A false return means the search did not run; inputError is then the exit status,
    // EXIT_USAGE_ERROR unless RunSearchOfOptions set another.
    if (!RunSearchOfOptions(options, session, run, inputError))
        return inputError;
    const std::vector<DeviceRecord>& found = run.found;
    const std::vector<DeviceIdentification>& leftOut = run.leftOut;
    const SearchResult result = run.result;

    Json::Value devices(Json::arrayValue);
    std::string text;
    for (const DeviceRecord& record : found) {
        const std::string address = record.address.ToString();
        devices.append(DeviceRecordJson(address, &record));
        text += DeviceRecordText(address, &record) + "\n";
    }
    Json::Value rest(Json::arrayValue);
    if (options.all) {
        for (const DeviceIdentification& d : leftOut) {
            const std::string address = d.address.ToString();
            // A left-out entry may carry no record; then both formatters get nullptr instead of a
            // record.
            const DeviceRecord* record = d.record ? &*d.record : nullptr;
            rest.append(DeviceRecordJson(address, record));
            text += DeviceRecordText(address, record) + "\n";
        }
    }
    if (options.json) {
        Json::Value document(Json::objectValue);
        document["result"] = static_cast<int>(result);
        document["devices"] = devices;
        document["leftOutCount"] = static_cast<Json::UInt64>(leftOut.size());
        // Null when the run holds no excluded count, rather than 0.
        document["excluded"] = run.excluded ? Json::Value(static_cast<Json::UInt64>(*run.excluded)) : Json::Value();
        document["searchError"] = SendFailureJson(run);
        if (options.all)
            document["leftOut"] = rest;
        PrintText(JsonDocumentText(document));
    } else {
        // A blank line separates the device lines from the summary only when there are device
        // lines.
        if (!text.empty())
            text += "\n";
        text += SearchResultText(result, found.size(), leftOut.size(), options.all, run.excluded) + "\n";
        PrintText(text);
    }
    PrintSendFailure(run);
    // Only Ctrl-C (or SIGTERM, SIGHUP) cancels a search: the list above is
    // what was found until then, and the status says the run was stopped.
    if (result == SearchResult::Cancelled || run.interrupted)
        return InterruptExitStatus();
    // Any other result gives EXIT_SOME_FAILED.
    return result == SearchResult::Finished ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}
