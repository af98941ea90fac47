#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <json/value.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliOutput.h"
#include "cli/InstallCommand.h"
#include "cli/StatusCommand.h"
#include "cli/DeviceSearch.h"
#include "cli/InstallReport.h"
#include "cli/Interrupt.h"
#include "cli/ProgressDisplay.h"
#include "foundation/Settings.h"
#include "foundation/StringTable.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/InstallJob.h"
#include "jobs/SetupSummary.h"
#include "platform/CodePage.h"

namespace {

// The package's absolute path, or false with the reason printed.
bool CheckPackage(const std::string& path, std::string& absolute)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        PrintError("package file " + path + " does not exist");
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        PrintError("package file " + path + " is not a regular file");
        return false;
    }
    if (info.st_size == 0) {
        PrintError("package file " + path + " is empty");
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        PrintError("package file " + path + " cannot be read");
        return false;
    }
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        PrintError("package file " + path + ": cannot resolve its path");
        return false;
    }
    absolute = resolved.get();
    return true;
}

// Fails early, before any installation, when the report cannot be written.
bool CheckReportWritable(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "ab"), &std::fclose);
    if (!file) {
        PrintError("cannot write report " + path);
        return false;
    }
    return true;
}

std::string Padded(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text + "  " : text + std::string(width - text.size() + 2, ' ');
}

// The JSON document of a run in which no installation was attempted.
Json::Value EmptyRunJson(JobResult result)
{
    Json::Value document(Json::objectValue);
    document["result"] = static_cast<int>(result);
    document["outcomes"] = Json::Value(Json::arrayValue);
    document["summary"] = "";
    return document;
}

// Addresses of the devices to install on, or an exit status when there is
// nothing to do or the input is wrong.
bool ChooseAddresses(const CliOptions& options, InstallerSession& session, std::vector<std::string>& addresses,
                     int& exitStatus)
{
    addresses = options.addresses;
    if (!options.retryReport.empty()) {
        std::string error;
        if (!LoadRetryAddresses(options.retryReport, addresses, error)) {
            PrintError(error);
            exitStatus = EXIT_USAGE_ERROR;
            return false;
        }
        if (addresses.empty()) {
            if (options.json)
                PrintText(JsonDocumentText(EmptyRunJson(JobResult::AllSucceeded)));
            else
                PrintText("Every device in " + options.retryReport + " succeeded; nothing to retry.\n");
            exitStatus = EXIT_ALL_SUCCEEDED;
            return false;
        }
    } else if (options.found) {
        std::vector<DeviceRecordPtr> found;
        const SearchResult result = RunCancellableSearch(session, found);
        if (result != SearchResult::Finished || found.empty()) {
            PrintError(SearchResultText(result, found.size()) + " Nothing installed.");
            if (options.json) {
                Json::Value document = EmptyRunJson(JobResult::SomeFailed);
                document["searchResult"] = static_cast<int>(result);
                PrintText(JsonDocumentText(document));
            }
            exitStatus = EXIT_SOME_FAILED;
            return false;
        }
        for (const DeviceRecordPtr& record : found) addresses.push_back(Utf16ToUtf8(record->address));
    }
    return true;
}

}  // namespace

int RunInstallCommand(const CliOptions& options, InstallerSession& session)
{
    std::string packagePath;
    if (!CheckPackage(options.packageFile, packagePath)) return EXIT_USAGE_ERROR;
    if (!options.reportFile.empty() && !CheckReportWritable(options.reportFile)) return EXIT_USAGE_ERROR;

    // A bad credentials file fails at once, not after a search.
    if (options.found && !options.credentialsFile.empty()) {
        std::string error;
        CredentialsFile file;
        if (!LoadCredentialsFile(options.credentialsFile, file, error)) {
            PrintError(error);
            return EXIT_USAGE_ERROR;
        }
    }
    std::vector<std::string> addresses;
    int exitStatus = EXIT_ALL_SUCCEEDED;
    if (!ChooseAddresses(options, session, addresses, exitStatus)) {
        // The report still says that nothing ran, and stays readable by
        // --retry-failed.
        std::string error;
        if (exitStatus != EXIT_USAGE_ERROR && !options.reportFile.empty() &&
            !WriteInstallReport(options.reportFile, {}, error)) {
            PrintError(error);
            exitStatus = EXIT_SOME_FAILED;
        }
        return exitStatus;
    }
    std::vector<TargetDevice> targets;
    if (!ResolveTargets(options, addresses, targets)) return EXIT_USAGE_ERROR;

    session.SelectionTable.clear();
    for (const TargetDevice& target : targets)
        session.SelectionTable[Utf8ToUtf16(target.address)] = ToDeviceCredentials(target.credentials);
    session.PackagePath = Utf8ToUtf16(packagePath);
    if (options.threads > 0) DebugSettings.maxThreadCount = options.threads;

    std::map<std::u16string, InstallDeviceOutcome> finished;
    std::mutex finishedLock;
    int jobResult;
    {
        InstallJob job(session);
        job.CollectSelectedDevices();
        ProgressDisplay progress(stderr, isatty(STDERR_FILENO) == 1, job.DeviceCount());
        job.SetProgressObserver(&progress);
        job.SetDeviceFinishedCallback([&](const InstallDeviceOutcome& outcome) {
            {
                std::lock_guard<std::mutex> lock(finishedLock);
                finished[outcome.address] = outcome;
            }
            progress.OnDeviceFinished(outcome.address);
        });
        {
            InterruptWatcher watcher([&job, &progress] {
                progress.Notice("vxinstall-cli: cancelling: running installations finish, no others start "
                                "(Ctrl-C again to quit at once)");
                job.Cancel();
            });
            jobResult = static_cast<int>(job.Execute());
        }
        progress.Finish();
    }

    // Every selected device gets a row; one the job left without an outcome
    // never started.
    const InstallOutcomeMap outcomes = CompleteOutcomes(session.InstallOutcomeTable, session.SelectionTable);
    const std::vector<DeviceOutcomeRow> rows = BuildOutcomeRows(outcomes, session.DeviceTable, finished);
    const bool allSucceeded = OverallResult(outcomes) == JobResult::AllSucceeded;
    if (!allSucceeded) jobResult = static_cast<int>(JobResult::SomeFailed);
    const SetupMessage summary =
        BuildSetupResultMessage(jobResult, outcomes, session.DeviceTable, DetectUserLanguage());
    const std::string summaryText = Utf16ToUtf8(summary.text);

    int status = allSucceeded ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
    if (!options.reportFile.empty()) {
        std::vector<ReportRow> report;
        for (const DeviceOutcomeRow& row : rows)
            report.push_back({Utf16ToUtf8(row.address), Utf16ToUtf8(row.deviceName), row.status,
                              InstallStatusName(row.status), OutcomeMessage(row)});
        std::string error;
        if (!WriteInstallReport(options.reportFile, report, error)) {
            PrintError(error);
            status = EXIT_SOME_FAILED;
        }
    }

    if (options.json) {
        Json::Value document(Json::objectValue);
        document["result"] = jobResult == static_cast<int>(JobResult::AllSucceeded)
                                 ? static_cast<int>(JobResult::AllSucceeded)
                                 : static_cast<int>(JobResult::SomeFailed);
        Json::Value list(Json::arrayValue);
        for (const DeviceOutcomeRow& row : rows) {
            Json::Value entry(Json::objectValue);
            entry["address"] = Utf16ToUtf8(row.address);
            entry["deviceName"] = Utf16ToUtf8(row.deviceName);
            entry["status"] = row.status;
            entry["statusName"] = InstallStatusName(row.status);
            if (row.installRan) entry["installResult"] = static_cast<int>(row.installResult);
            list.append(entry);
        }
        document["outcomes"] = list;
        document["summary"] = summaryText;
        PrintText(JsonDocumentText(document));
    } else {
        std::string text;
        for (const DeviceOutcomeRow& row : rows) {
            const std::string name = Utf16ToUtf8(row.deviceName);
            text += Padded(Utf16ToUtf8(row.address), 15) + Padded(name.empty() ? "-" : name, 16) +
                    Padded(InstallStatusName(row.status), 25) + OutcomeMessage(row) + "\n";
        }
        if (!summaryText.empty()) text += "\n" + summaryText + "\n";
        PrintText(text);
    }
    return status;
}
