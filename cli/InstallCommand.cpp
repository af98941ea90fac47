#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <json/value.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliOutput.h"
#include "cli/Csv.h"
#include "cli/DeviceSearch.h"
#include "cli/InstallCommand.h"
#include "cli/InstallReport.h"
#include "cli/Interrupt.h"
#include "cli/ProgressDisplay.h"
#include "cli/StatusCommand.h"
#include "cli/TargetAddresses.h"
#include "discovery/PrinterInfo.h"
#include "foundation/Settings.h"
#include "foundation/StringTable.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/InstallJob.h"
#include "jobs/SetupSummary.h"
#include "platform/CodePage.h"

namespace {

constexpr int kExitCancelled = 130;

struct PackageFacts {
    std::string absolute;
    uint64_t size = 0;
};

// The package's absolute path and size, or false with the reason printed.
bool CheckPackage(const std::string& path, PackageFacts& facts)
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
    facts.absolute = resolved.get();
    facts.size = static_cast<uint64_t>(info.st_size);
    return true;
}

// The SHA-256 of a file as lowercase hex, or "" when it cannot be read.
std::string FileSha256(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return "";
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        if (EVP_DigestUpdate(context.get(), buffer.data(), got) != 1)
            return "";
    if (std::ferror(file.get()))
        return "";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return "";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// Fails early, before any installation, when the report cannot be written
// or would overwrite an input of the run. The report of --retry-failed is
// no such input: it is read before the run starts.
bool CheckReportWritable(const CliOptions& options)
{
    std::string error;
    if (!CheckReportPath(options.reportFile, {options.packageFile, options.credentialsFile, options.targetsFile},
                         error)) {
        PrintError(error);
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
    document["succeeded"] = 0;
    document["failed"] = 0;
    document["notRun"] = 0;
    document["cancelled"] = false;
    return document;
}

// Addresses of the devices to install on, or an exit status when there is
// nothing to do or the input is wrong.
bool ChooseAddresses(const CliOptions& options, InstallerSession& session, std::vector<std::string>& addresses,
                     int& exitStatus)
{
    if (!GatherAddresses(options, addresses)) {
        exitStatus = EXIT_USAGE_ERROR;
        return false;
    }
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
        std::vector<DeviceIdentification> leftOut;
        const SearchResult result = RunCancellableSearch(session, found, &leftOut);
        if (result != SearchResult::Finished || found.empty()) {
            PrintError(SearchResultText(result, found.size(), leftOut.size()) + " Nothing installed.");
            if (options.json) {
                Json::Value document = EmptyRunJson(JobResult::SomeFailed);
                document["searchResult"] = static_cast<int>(result);
                document["cancelled"] = result == SearchResult::Cancelled;
                PrintText(JsonDocumentText(document));
            }
            exitStatus = result == SearchResult::Cancelled ? kExitCancelled : EXIT_SOME_FAILED;
            return false;
        }
        if (!leftOut.empty())
            PrintNote(std::to_string(leftOut.size()) +
                      " device(s) the search found are left out; 'vxinstall-cli "
                      "search --all' says why");
        for (const DeviceRecordPtr& record : found)
            addresses.push_back(Utf16ToUtf8(record->address));
    }
    return true;
}

bool IsFailure(int32_t status)
{
    return status != STATUS_SUCCEEDED && status != STATUS_NOT_RUN && status != STATUS_PENDING;
}

// What happened to one device, with the reason where the tables know it.
struct RunState {
    const CliOptions& options;
    InstallerSession& session;
    std::map<std::u16string, bool> hasCredentials;
    std::atomic<bool> stoppedForFailures {false};
    std::atomic<bool> interrupted {false};
};

std::string RowMessage(const DeviceOutcomeRow& row, const DeviceRecord* record, const RunState& state, bool check)
{
    if (check && row.status == STATUS_PENDING)
        return "ready";
    std::string message = OutcomeMessage(row);
    if (row.status == STATUS_NOT_SUPPORTED && record) {
        message += ": " + VerdictText(*record);
    } else if (row.status == STATUS_CONNECT_FAILED && !record) {
        message += ": no answer by OSTRA or SNMP";
    } else if (row.status == STATUS_AUTH_FAILED) {
        const auto it = state.hasCredentials.find(row.address);
        if (it != state.hasCredentials.end() && !it->second)
            message += ": no credentials were given (VX_ADMIN_ID, VX_ADMIN_PIN, --credentials or --ask-pin)";
    } else if (row.status == STATUS_NOT_RUN && state.stoppedForFailures.load()) {
        message = "not started: --max-failures " + std::to_string(state.options.maxFailures) + " was reached";
    }
    return message;
}

std::string ResultLine(const std::string& address, const std::string& name, int32_t status, const std::string& message)
{
    return Padded(address, 15) + Padded(name.empty() ? "-" : TerminalSafe(name), 16) +
        Padded(InstallStatusName(status), 25) + message;
}

const DeviceRecord* FindRecord(const DeviceRecordMap& table, const std::u16string& address)
{
    const auto it = table.find(address);
    return it != table.end() ? it->second.get() : nullptr;
}

// install --check on one device: identify, log in, read the application
// state. Never uploads. STATUS_PENDING means ready.
InstallDeviceOutcome CheckOneDevice(const std::u16string& address, const TargetDevice& target, DeviceRecordPtr& record)
{
    InstallDeviceOutcome outcome;
    outcome.address = address;
    DeviceRecordMap own;
    if (GetPrinterInfoForAddress(own, address, record) != PrinterInfoResult::Identified || !record) {
        outcome.status = STATUS_CONNECT_FAILED;
        return outcome;
    }
    if (!record->IsSupported()) {
        outcome.status = STATUS_NOT_SUPPORTED;
        return outcome;
    }
    OVDevice& client = *record->client;
    client.SetCredentials(ToDeviceCredentials(target.credentials));
    // The installation always logs in; so does the check, with or without
    // credentials.
    client.m_bHasCredentials = 1;
    const int result = client.QueryAppStatus();
    switch (result) {
    case 0: outcome.status = STATUS_PENDING; break;
    case 1: outcome.status = STATUS_AUTH_FAILED; break;
    case -3: outcome.status = STATUS_CONNECT_FAILED; break;
    default: outcome.status = STATUS_INSTALL_FAILED; break;
    }
    return outcome;
}

}  // namespace

int RunInstallCommand(const CliOptions& options, InstallerSession& session)
{
    PackageFacts package;
    if (!CheckPackage(options.packageFile, package))
        return EXIT_USAGE_ERROR;
    // The path travels as UTF-16 to the job: bytes that are not UTF-8 would
    // become another name and fail on every device.
    if (!IsValidUtf8(package.absolute)) {
        PrintError("package file " + options.packageFile + ": its path is not valid UTF-8; rename it");
        return EXIT_USAGE_ERROR;
    }
    if (!options.reportFile.empty() && !CheckReportWritable(options))
        return EXIT_USAGE_ERROR;

    // A bad credentials file fails at once, not after a search.
    if (options.found && !options.credentialsFile.empty() && options.credentialsFile != "-") {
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
    if (!ResolveTargets(options, addresses, targets))
        return EXIT_USAGE_ERROR;

    RunState state {options, session, {}, {false}, {false}};
    session.SelectionTable.clear();
    std::map<std::u16string, const TargetDevice*> targetOf;
    for (const TargetDevice& target : targets) {
        const std::u16string address = Utf8ToUtf16(target.address);
        session.SelectionTable[address] = ToDeviceCredentials(target.credentials);
        state.hasCredentials[address] = target.hasCredentials;
        targetOf[address] = &target;
    }
    session.PackagePath = Utf8ToUtf16(package.absolute);
    if (options.threads > 0)
        DebugSettings.maxThreadCount = options.threads;

    const bool quiet = CurrentVerbosity() == Verbosity::Quiet;
    const auto runStart = std::chrono::steady_clock::now();
    std::map<std::u16string, InstallDeviceOutcome> finished;
    std::map<std::u16string, double> seconds;
    std::mutex finishedLock;
    std::size_t failures = 0;
    bool cancelled = false;
    // A credential the locale's character set cannot carry would reach the
    // device altered and read as a wrong PIN: refuse the run instead.
    {
        InstallJob probe(session);
        probe.CollectSelectedDevices();
        if (const std::optional<CredentialProblem> problem = probe.ValidateCredentials()) {
            PrintError(std::string(problem->field) + " of " + Utf16ToUtf8(problem->address) +
                       " cannot be represented in the locale's character set (" + CodePageCharset(CODE_PAGE_ANSI) +
                       "); run in a UTF-8 locale");
            return EXIT_USAGE_ERROR;
        }
    }
    // Rows reach the report as devices finish; it is completed and renamed
    // on every way out (end of run, Ctrl-C, SIGTERM, a second Ctrl-C).
    ProgressiveReport report;
    std::string reportError;
    bool reportFailed = false;
    if (!options.reportFile.empty()) {
        if (!report.Open(options.reportFile, reportError)) {
            PrintError(reportError);
            return EXIT_USAGE_ERROR;
        }
        std::vector<ReportRow> devices;
        for (const auto& entry : session.SelectionTable)
            devices.push_back(
                {Utf16ToUtf8(entry.first), "", STATUS_NOT_RUN, InstallStatusName(STATUS_NOT_RUN), "not started"});
        report.SetDevices(devices,
                          {"", "", STATUS_INSTALL_FAILED, InstallStatusName(STATUS_INSTALL_FAILED),
                           "cut off during the installation (the program was ended)"});
    }
    {
        std::unique_ptr<InstallJob> job;
        std::size_t deviceCount = targets.size();
        if (!options.check) {
            job = std::make_unique<InstallJob>(session);
            job->CollectSelectedDevices();
            deviceCount = job->DeviceCount();
        }
        const ProgressDisplay::Mode mode =
            quiet || options.json ? ProgressDisplay::Mode::Off : ProgressDisplay::ModeFor(stderr);
        ProgressDisplay progress(stderr, mode, deviceCount, options.check ? 0 : package.size);
        std::atomic<bool> cancelRequested {false};
        auto onFinished = [&](const InstallDeviceOutcome& outcome, const DeviceRecord* record) {
            std::string line;
            bool stopNow = false;
            {
                std::lock_guard<std::mutex> lock(finishedLock);
                finished[outcome.address] = outcome;
                seconds[outcome.address] =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
                if (IsFailure(outcome.status) && options.maxFailures > 0 &&
                    ++failures == static_cast<std::size_t>(options.maxFailures)) {
                    stopNow = !state.stoppedForFailures.exchange(true);
                }
                DeviceOutcomeRow row;
                row.address = outcome.address;
                row.status = outcome.status;
                row.installRan = outcome.installRan;
                row.installResult = outcome.installResult;
                if (record)
                    row.deviceName = record->deviceName;
                if (report.IsOpen()) {
                    report.Append({Utf16ToUtf8(row.address), Utf16ToUtf8(row.deviceName), row.status,
                                   InstallStatusName(row.status), RowMessage(row, record, state, options.check)});
                }
                if (!options.json) {
                    line = ResultLine(Utf16ToUtf8(row.address), Utf16ToUtf8(row.deviceName), row.status,
                                      RowMessage(row, record, state, options.check));
                }
            }
            progress.OnDeviceFinished(outcome.address, line);
            if (stopNow) {
                progress.Notice("vxinstall-cli: " + std::to_string(options.maxFailures) +
                                " device(s) failed (--max-failures); no more installations start");
                cancelRequested = true;
                if (job)
                    job->Cancel();
            }
        };
        progress.StartTicker();
        InterruptWatcher watcher(
            [&] {
                state.interrupted = true;
                progress.Notice("vxinstall-cli: cancelling: running installations finish, no others start "
                                "(Ctrl-C again to quit at once)");
                cancelRequested = true;
                if (job)
                    job->Cancel();
            },
            [&] {
                std::string error;
                if (!report.Complete({}, error))
                    PrintError(error);
            });
        ReportProgressObserver reportObserver(report, &progress);
        if (job) {
            job->SetProgressObserver(&reportObserver);
            job->SetDeviceFinishedCallback([&](const InstallDeviceOutcome& outcome) {
                // DeviceMap holds the record once the job has looked it up.
                onFinished(outcome, FindRecord(job->DeviceMap(), outcome.address));
            });
            job->Execute();
        } else {
            // --check: queries only, so up to kMaxParallelQueries at once;
            // each lookup fills its own table, the session's is written
            // under a lock.
            std::vector<std::u16string> order;
            for (const auto& [address, credentials] : session.SelectionTable) {
                (void)credentials;
                order.push_back(address);
            }
            std::mutex tableLock;
            ForEachInParallel(order.size(), kMaxParallelQueries, [&](std::size_t i) {
                const std::u16string& address = order[i];
                if (cancelRequested.load())
                    return;  // left without an outcome: STATUS_NOT_RUN
                DeviceRecordPtr record;
                const InstallDeviceOutcome outcome = CheckOneDevice(address, *targetOf[address], record);
                {
                    std::lock_guard<std::mutex> lock(tableLock);
                    session.InstallOutcomeTable[address] = outcome.status;
                    if (record)
                        PutDeviceRecord(session.DeviceTable, record);
                }
                onFinished(outcome, record.get());
            });
            for (const std::u16string& address : order) {
                if (session.InstallOutcomeTable.count(address))
                    continue;
                session.InstallOutcomeTable[address] = STATUS_NOT_RUN;
                onFinished({address, STATUS_NOT_RUN, false, InstallResult::Succeeded},
                           FindRecord(session.DeviceTable, address));
            }
        }
        cancelled = state.interrupted.load();
        progress.Finish();
        // Still under the watcher: a Ctrl-C now cannot stop the rename.
        reportFailed = !options.reportFile.empty() && !report.Complete({}, reportError);
    }

    // Every selected device gets a row; one the job left without an outcome
    // never started.
    const InstallOutcomeMap outcomes = CompleteOutcomes(session.InstallOutcomeTable, session.SelectionTable);
    std::vector<DeviceOutcomeRow> rows = BuildOutcomeRows(outcomes, session.DeviceTable, finished);
    std::stable_sort(rows.begin(), rows.end(), [](const DeviceOutcomeRow& a, const DeviceOutcomeRow& b) {
        return AddressLess16(a.address, b.address);
    });
    const bool allSucceeded = !options.check && OverallResult(outcomes) == JobResult::AllSucceeded;
    const int jobResult = static_cast<int>(allSucceeded ? JobResult::AllSucceeded : JobResult::SomeFailed);
    std::string summaryText;
    if (options.check) {
        std::size_t ready = 0;
        for (const DeviceOutcomeRow& row : rows)
            ready += row.status == STATUS_PENDING ? 1 : 0;
        summaryText = std::to_string(ready) + " of " + std::to_string(rows.size()) +
            " devices are ready for the installation; nothing was uploaded.";
    } else {
        summaryText =
            Utf16ToUtf8(BuildSetupResultMessage(jobResult, outcomes, session.DeviceTable, DetectUserLanguage()).text);
    }

    std::size_t succeeded = 0;
    std::size_t failed = 0;
    std::size_t notRun = 0;
    std::size_t ready = 0;
    std::vector<std::string> messages;
    for (const DeviceOutcomeRow& row : rows) {
        messages.push_back(RowMessage(row, FindRecord(session.DeviceTable, row.address), state, options.check));
        if (row.status == STATUS_SUCCEEDED)
            ++succeeded;
        else if (row.status == STATUS_NOT_RUN)
            ++notRun;
        else if (options.check && row.status == STATUS_PENDING)
            ++ready;
        else
            ++failed;
    }
    // --check: a ready device is what "all succeeded" means for the exit
    // status; its row stays STATUS_PENDING so --retry-failed installs on it.
    int status = (options.check ? (failed == 0 && notRun == 0) : allSucceeded) ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
    if (reportFailed) {
        PrintError(reportError);
        status = EXIT_SOME_FAILED;
    }

    if (options.json) {
        Json::Value document(Json::objectValue);
        document["result"] = jobResult;
        Json::Value list(Json::arrayValue);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const DeviceOutcomeRow& row = rows[i];
            Json::Value entry(Json::objectValue);
            entry["address"] = Utf16ToUtf8(row.address);
            entry["deviceName"] = Utf16ToUtf8(row.deviceName);
            entry["status"] = row.status;
            entry["statusName"] = InstallStatusName(row.status);
            if (row.installRan)
                entry["installResult"] = static_cast<int>(row.installResult);
            entry["message"] = messages[i];
            const auto s = seconds.find(row.address);
            entry["seconds"] = s != seconds.end() ? std::round(s->second * 10.0) / 10.0 : 0.0;
            list.append(entry);
        }
        document["outcomes"] = list;
        document["summary"] = summaryText;
        document["succeeded"] = static_cast<Json::UInt64>(succeeded);
        document["failed"] = static_cast<Json::UInt64>(failed);
        document["notRun"] = static_cast<Json::UInt64>(notRun);
        document["cancelled"] = cancelled;
        document["stoppedAfterFailures"] = state.stoppedForFailures.load();
        if (options.check) {
            document["check"] = true;
            document["ready"] = static_cast<Json::UInt64>(ready);
        }
        Json::Value pkg(Json::objectValue);
        const auto slash = package.absolute.find_last_of('/');
        pkg["name"] = slash == std::string::npos ? package.absolute : package.absolute.substr(slash + 1);
        pkg["size"] = static_cast<Json::UInt64>(package.size);
        pkg["sha256"] = FileSha256(package.absolute);
        document["package"] = pkg;
        PrintText(JsonDocumentText(document));
    } else if (!summaryText.empty()) {
        PrintText("\n" + summaryText + "\n");
    }
    // A run the user cancelled ends with 130 once everything is written, so
    // a script can tell it from a failed device.
    if (cancelled)
        status = kExitCancelled;
    return status;
}
