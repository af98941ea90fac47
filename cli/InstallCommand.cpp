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
#include <optional>

#include <json/value.h>

#include "cli/CliOutput.h"
#include "jobs/Csv.h"
#include "cli/DeviceSearch.h"
#include "cli/InstallCommand.h"
#include "jobs/InstallReport.h"
#include "cli/Interrupt.h"
#include "cli/ProgressDisplay.h"
#include "cli/StatusCommand.h"
#include "jobs/TargetAddresses.h"
#include "discovery/PrinterInfo.h"
#include "foundation/Settings.h"
#include "foundation/StringTable.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/InstallJob.h"
#include "jobs/JobOutcomes.h"
#include "jobs/SetupSummary.h"
#include "platform/CodePage.h"
#include "platform/FileIdentity.h"
#include "platform/PackagePath.h"
#include "platform/Sha256.h"

namespace {

// The package's absolute path and size, or false with the reason printed.
bool CheckPackage(const std::string& path, PackageFileFacts& facts)
{
    switch (CheckPackageFile(path, facts)) {
    case PackageFileProblem::None: return true;
    case PackageFileProblem::NotFound: PrintError("package file " + path + " does not exist"); break;
    case PackageFileProblem::NotRegularFile: PrintError("package file " + path + " is not a regular file"); break;
    case PackageFileProblem::Empty: PrintError("package file " + path + " is empty"); break;
    case PackageFileProblem::Unreadable: PrintError("package file " + path + " cannot be read"); break;
    case PackageFileProblem::Unresolvable: PrintError("package file " + path + ": cannot resolve its path"); break;
    }
    return false;
}

// Fails early, before any installation, when the report cannot be written
// or would overwrite an input of the run. The report of --retry-failed is
// no such input: it is read before the run starts.
bool CheckReportWritable(const CliOptions& options)
{
    std::string error;
    if (!CheckReportPath(options.reportFile, {options.packageFile, options.credentialsFile, options.targetsFile}, error,
                         options.retryReport)) {
        PrintError(error);
        return false;
    }
    return true;
}

// A column of the result lines: by the width on the screen, so a name in
// Chinese lines up with one in Latin letters.
std::string Padded(const std::string& text, std::size_t width)
{
    return PadToDisplayWidth(text, width, 2);
}

// How a run ended, or that it never started: the one source of the JSON
// document, whichever way the command ends.
struct RunResult {
    std::vector<DeviceOutcomeRow> rows;  // in address order
    std::vector<ReportRow> words;        // one per row: the row in words
    std::vector<double> seconds;         // one per row: from the start to the row's outcome
    std::vector<bool> identified;        // one per row: a device record names the device
    OutcomeCounts counts;
    JobResult result = JobResult::AllSucceeded;
    std::string summary;
    std::string summaryText;  // the same for a terminal: names escaped
    bool cancelled = false;
    bool stoppedAfterFailures = false;
    bool check = false;
    std::optional<SearchResult> searchResult;  // install --found that found nothing to install on
    Json::Value searchError;                   // why that search could not send, or null
    std::optional<double> durationSeconds;     // from the start of the run to its end; none when nothing ran
};

// sha256: of the package as every device is sent it ("" when it could not
// be read).
Json::Value PackageJson(const PackageFileFacts& package, const std::string& sha256)
{
    if (package.absolute.empty())
        return Json::Value(Json::nullValue);  // --check without --package
    Json::Value pkg(Json::objectValue);
    const auto slash = package.absolute.find_last_of('/');
    pkg["name"] = slash == std::string::npos ? package.absolute : package.absolute.substr(slash + 1);
    pkg["size"] = static_cast<Json::UInt64>(package.size);
    pkg["sha256"] = sha256;
    return pkg;
}

// Whether the device was sent the package (with --check: would be).
bool RowChanged(const DeviceOutcomeRow& row, bool check)
{
    return row.status == (check ? STATUS_PENDING : STATUS_SUCCEEDED);
}

Json::Value OutcomeJson(const RunResult& run, std::size_t i)
{
    const DeviceOutcomeRow& row = run.rows[i];
    Json::Value entry(Json::objectValue);
    entry["address"] = row.address.ToString();
    entry["deviceName"] = run.identified[i] ? Json::Value(row.deviceName) : Json::Value();
    entry["status"] = row.status;
    entry["statusName"] = run.words[i].statusName;
    entry["installResult"] =
        row.installRan ? Json::Value(static_cast<int>(row.installResult)) : Json::Value(Json::nullValue);
    const ReportRow& words = run.words[i];
    entry["message"] = words.message;
    entry["detail"] = words.detail.empty() ? Json::Value(Json::nullValue) : Json::Value(words.detail);
    entry["seconds"] = std::round(run.seconds[i] * 10.0) / 10.0;
    entry["changed"] = RowChanged(row, run.check);
    entry["versionBefore"] = row.versionBefore ? Json::Value(*row.versionBefore) : Json::Value();
    return entry;
}

// The install document, the same members on every path (documented in
// cli/README.md).
Json::Value InstallJson(const RunResult& run, const PackageFileFacts& package, const std::string& sha256)
{
    Json::Value document(Json::objectValue);
    document["result"] = static_cast<int>(run.result);
    Json::Value list(Json::arrayValue);
    for (std::size_t i = 0; i < run.rows.size(); ++i)
        list.append(OutcomeJson(run, i));
    document["outcomes"] = list;
    document["summary"] = run.summary;
    // Outside --check, an identified device that did not install failed.
    const std::size_t failed = run.counts.failed + (run.check ? 0 : run.counts.pending);
    document["succeeded"] = static_cast<Json::UInt64>(run.counts.succeeded);
    document["upToDate"] = static_cast<Json::UInt64>(run.counts.upToDate);
    document["changed"] = std::any_of(run.rows.begin(), run.rows.end(),
                                      [&run](const DeviceOutcomeRow& row) { return RowChanged(row, run.check); });
    document["failed"] = static_cast<Json::UInt64>(failed);
    document["notRun"] = static_cast<Json::UInt64>(run.counts.notRun);
    document["cancelled"] = run.cancelled;
    document["stoppedAfterFailures"] = run.stoppedAfterFailures;
    document["check"] = run.check;
    document["ready"] = run.check ? Json::Value(static_cast<Json::UInt64>(run.counts.pending)) : Json::Value();
    document["searchResult"] = run.searchResult ? Json::Value(static_cast<int>(*run.searchResult)) : Json::Value();
    document["searchError"] = run.searchError;
    document["durationSeconds"] =
        run.durationSeconds ? Json::Value(std::round(*run.durationSeconds * 10.0) / 10.0) : Json::Value();
    document["package"] = PackageJson(package, sha256);
    return document;
}

// With --report -, standard output carries the report alone; the result
// lines and the summary go to standard error.
std::FILE* ResultStream(const CliOptions& options)
{
    return options.reportFile == kReportToStandardOutput ? stderr : stdout;
}

void PrintResultText(const CliOptions& options, const std::string& text)
{
    if (ResultStream(options) == stdout) {
        PrintText(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Addresses of the devices to install on, or an exit status when there is
// nothing to do or the input is wrong.
// carried: the rows of the retried report that this run's report keeps
// (it replaces that report, and these devices are not retried).
bool ChooseAddresses(const CliOptions& options, InstallerSession& session, const PackageFileFacts& package,
                     const std::string& sha256, std::vector<std::string>& addresses, std::vector<ReportRow>& carried,
                     int& exitStatus)
{
    if (!GatherAddresses(options, addresses)) {
        exitStatus = EXIT_USAGE_ERROR;
        return false;
    }
    if (!options.retryReport.empty()) {
        std::string error;
        std::vector<ReportRow> notRetried;
        if (!LoadRetryAddresses(options.retryReport, addresses, error, &notRetried)) {
            PrintError(error);
            exitStatus = EXIT_USAGE_ERROR;
            return false;
        }
        if (ReportReplacesRetried(options.reportFile, options.retryReport))
            carried = std::move(notRetried);
        if (addresses.empty()) {
            RunResult nothing;
            nothing.check = options.check;
            if (options.json)
                PrintText(JsonDocumentText(InstallJson(nothing, package, sha256)));
            else
                PrintResultText(options, "Every device in " + options.retryReport + " succeeded; nothing to retry.\n");
            exitStatus = EXIT_ALL_SUCCEEDED;
            return false;
        }
    } else if (options.found) {
        // Addresses given with --found are the range the sweep searches.
        SearchRun run = RunFoundSearch(session, addresses, options);
        addresses.clear();
        const std::vector<DeviceRecord>& found = run.found;
        const std::vector<DeviceIdentification>& leftOut = run.leftOut;
        const SearchResult result = run.result;
        if (result != SearchResult::Finished || found.empty()) {
            // A cancelled search installs on none of what it found: the
            // count would read as devices to install on.
            PrintError(result == SearchResult::Cancelled
                           ? std::string("Search cancelled; nothing installed.")
                           : SearchResultText(result, found.size(), leftOut.size()) + " Nothing installed.");
            PrintSendFailure(run);
            if (options.json) {
                RunResult nothing;
                nothing.check = options.check;
                nothing.result = JobResult::SomeFailed;
                nothing.searchResult = result;
                nothing.searchError = SendFailureJson(run);
                nothing.cancelled = result == SearchResult::Cancelled;
                PrintText(JsonDocumentText(InstallJson(nothing, package, sha256)));
            }
            exitStatus = result == SearchResult::Cancelled ? InterruptExitStatus() : EXIT_SOME_FAILED;
            return false;
        }
        if (!leftOut.empty())
            PrintNote(std::to_string(leftOut.size()) +
                      " device(s) the search found are left out; 'vxinstall-cli "
                      "search --all' says why");
        for (const DeviceRecord& record : found)
            addresses.push_back(record.address.ToString());
    }
    return true;
}

bool IsFailure(InstallStatus status)
{
    return !InstallSucceeded(status) && status != STATUS_NOT_RUN && status != STATUS_PENDING;
}

// What --max-failures counts: an installation that was attempted and
// failed. A device that never answered (not identified, its installer
// service silent, or the first request of its installation refused or
// timed out) is no sign that the package or the rollout is bad.
bool CountsAsFailedAttempt(const DeviceOutcomeRow& row)
{
    if (!IsFailure(row.status) || !row.installRan)
        return false;
    return row.serviceAnswered || !row.cause.IsSilence();
}

// What the threads of one run share about its wording.
struct RunState {
    const CliOptions& options;
    std::atomic<bool> stoppedForFailures {false};
    std::atomic<bool> interrupted {false};
    // One run speaks the summary's language throughout.
    Language language = DetectUserLanguage();

    // How the run puts a row in words at this moment.
    RowWording Wording() const
    {
        return {language, options.check, options.unlessVersion,
                stoppedForFailures.load() ? options.maxFailures : 0};
    }
};

// The result line of a device: address, name, status name, the message and
// the cause of a failure.
std::string ResultLine(const ReportRow& row, Language language)
{
    const std::string message =
        row.detail.empty() ? row.message : row.message + LocalText(IDS_REASON_SEPARATOR, language) + TerminalSafe(row.detail);
    return Padded(row.address, 15) + Padded(row.deviceName.empty() ? "-" : TerminalSafe(row.deviceName), 16) +
        Padded(row.statusName, 25) + message;
}

// What the threads of one run share.
struct RunContext {
    RunContext(const CliOptions& opts, InstallerSession& sess) : options(opts), session(sess), state {opts} {}

    const CliOptions& options;
    InstallerSession& session;
    RunState state;
    PackageFileFacts package;
    // The package as it was at the start: its hash (for --json only) and
    // the identity every installation compares the file with.
    std::string packageSha256;
    std::optional<FileIdentity> packageIdentity;
    std::vector<TargetDevice> targets;
    std::vector<ReportRow> carriedRows;  // rows of the replaced --retry-failed report kept as they were
    ProgressiveReport report;
    std::mutex lock;  // serialises OnDeviceFinished
    std::size_t failures = 0;
    std::atomic<bool> cancelRequested {false};
    InstallJob* job = nullptr;
    ProgressDisplay* progress = nullptr;

    int32_t Workers() const { return options.threads > 0 ? options.threads : DebugSettings.maxThreadCount; }
    void Cancel()
    {
        cancelRequested = true;
        if (job)
            job->Cancel();
    }
};

// Any thread, once per device: the report row, the result line and the
// --max-failures count.
void OnDeviceFinished(RunContext& run, const InstallJob& job, const DeviceOutcomeRow& row)
{
    const CliOptions& options = run.options;
    std::string line;
    bool stopNow = false;
    {
        std::lock_guard<std::mutex> lock(run.lock);
        if (CountsAsFailedAttempt(row) && options.maxFailures > 0 &&
            ++run.failures == static_cast<std::size_t>(options.maxFailures))
            stopNow = !run.state.stoppedForFailures.exchange(true);
        const ReportRow words = job.RowInWords(row, run.state.Wording());
        if (run.report.IsOpen())
            run.report.Append(words);
        if (!options.json)
            line = ResultLine(words, run.state.language);
    }
    run.progress->OnDeviceFinished(row.address.ToU16String(), line);
    if (stopNow) {
        run.progress->Notice("vxinstall-cli: " + std::to_string(options.maxFailures) +
                             " device(s) failed (--max-failures); no more installations start");
        run.Cancel();
        run.progress->OnCancelled();
    }
}

void InstallOnDevices(RunContext& run, InstallJob& job, ReportProgressObserver& observer)
{
    job.SetProgressObserver(&observer);
    job.SetDeviceFinishedCallback([&run, &job](const DeviceOutcomeRow& row) { OnDeviceFinished(run, job, row); });
    job.Execute();
}

// The rows of a run in the order people read addresses, each in words,
// and when the run started.
struct DeviceRows {
    std::vector<DeviceOutcomeRow> rows;
    std::vector<ReportRow> words;  // one per row
    std::chrono::steady_clock::time_point startedAt;
};

// The job of the run: an installation, or with --check only the check.
std::unique_ptr<InstallJob> MakeJob(RunContext& run)
{
    const CliOptions& options = run.options;
    // A check only queries, so up to kMaxParallelQueries at once.
    auto job = std::make_unique<InstallJob>(run.session, options.check ? kMaxParallelQueries : run.Workers());
    job->CollectSelectedDevices();
    job->SetCheckOnly(options.check);
    if (run.packageIdentity)
        job->SetPackageIdentity(*run.packageIdentity);
    job->SetUpToDateVersion(Utf8ToUtf16(options.unlessVersion));
    return job;
}

DeviceRows RowsOf(const RunContext& run, const InstallJob& job)
{
    DeviceRows result {job.Rows(), {}, job.Outcomes().StartedAt()};
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const DeviceOutcomeRow& a, const DeviceOutcomeRow& b) { return a.address < b.address; });
    for (const DeviceOutcomeRow& row : result.rows)
        result.words.push_back(job.RowInWords(row, run.state.Wording()));
    return result;
}

// Runs the installation (or the check) under the Ctrl-C watcher and the
// progress display. reportFailed: the report could not be completed
// (reportError says why).
DeviceRows RunDevices(RunContext& run, bool& reportFailed, std::string& reportError)
{
    const CliOptions& options = run.options;
    const std::unique_ptr<InstallJob> job = MakeJob(run);
    run.job = job.get();
    const bool quiet = CurrentVerbosity() == Verbosity::Quiet;
    const ProgressDisplay::Mode mode =
        quiet || options.json ? ProgressDisplay::Mode::Off : ProgressDisplay::ModeFor(stderr, ResultStream(options));
    ProgressDisplay progress(stderr, mode, job->DeviceCount(), options.check ? 0 : run.package.size,
                             ResultStream(options));
    progress.SetQueuedProbe([&job] { return job->QueuedCount(); });
    run.progress = &progress;
    progress.StartTicker();
    InterruptWatcher watcher(
        [&] {
            run.state.interrupted = true;
            progress.Notice("vxinstall-cli: cancelling: running installations finish, no others start "
                            "(Ctrl-C again to quit at once)");
            run.Cancel();
            progress.OnCancelled();
        },
        [&] {
            std::string error;
            if (!run.report.Complete({}, error))
                PrintError(error);
        });
    // A device cut off in its upload keeps the name it was identified by.
    ReportProgressObserver reportObserver(run.report, &progress, [&job](const std::u16string& address) {
        const std::optional<Ipv4Address> device = Ipv4Address::Parse(address);
        const std::optional<DeviceRecord> record = device ? job->FindRecord(*device) : std::nullopt;
        return record ? record->deviceName : std::string();
    });
    InstallOnDevices(run, *job, reportObserver);
    progress.Finish();
    // Still under the watcher: a Ctrl-C now cannot stop the rename.
    reportFailed = !options.reportFile.empty() && !run.report.Complete({}, reportError);
    run.job = nullptr;
    run.progress = nullptr;
    return RowsOf(run, *job);
}

// The names of the table's devices made safe for a terminal (a name such
// as "Evil\e[31mRED" must not turn the summary red), for the text summary.
DeviceRecordMap TerminalSafeNames(const DeviceRecordMap& table)
{
    DeviceRecordMap safe;
    for (const auto& [address, record] : table) {
        DeviceRecord& named = safe[address];
        named.address = record.address;
        named.deviceName = TerminalSafe(record.deviceName);
    }
    return safe;
}

// The run's rows in the order people read addresses, their messages,
// counts and summary.
RunResult Summarise(RunContext& run, DeviceRows devices)
{
    const CliOptions& options = run.options;
    RunResult result;
    result.check = options.check;
    result.rows = std::move(devices.rows);
    result.words = std::move(devices.words);
    for (const DeviceOutcomeRow& row : result.rows) {
        result.identified.push_back(FindDeviceRecord(run.session.DeviceTable, row.address) != nullptr);
        const bool finished = row.finishedAt != std::chrono::steady_clock::time_point {};
        result.seconds.push_back(finished ? std::chrono::duration<double>(row.finishedAt - devices.startedAt).count()
                                          : 0.0);
    }
    result.counts = CountOutcomes(result.rows);
    const bool allSucceeded = !options.check && result.counts.Successes() == result.counts.Total();
    result.result = allSucceeded ? JobResult::AllSucceeded : JobResult::SomeFailed;
    result.cancelled = run.state.interrupted.load();
    result.stoppedAfterFailures = run.state.stoppedForFailures.load();
    result.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - devices.startedAt).count();
    if (options.check) {
        result.summary = LocalText(IDS_CHECK_SUMMARY, run.state.language,
                                   {std::to_string(result.counts.pending), std::to_string(result.rows.size())});
    } else {
        InstallOutcomeMap statuses;
        for (const DeviceOutcomeRow& row : result.rows)
            statuses[row.address] = row.status;
        result.summary = Utf16ToUtf8(BuildSetupResultMessage(static_cast<int>(result.result), statuses,
                                                             run.session.DeviceTable, run.state.language)
                                         .text);
        result.summaryText =
            Utf16ToUtf8(BuildSetupResultMessage(static_cast<int>(result.result), statuses,
                                                TerminalSafeNames(run.session.DeviceTable), run.state.language)
                            .text);
    }
    if (result.summaryText.empty())
        result.summaryText = result.summary;
    return result;
}

// "5 of 5 devices succeeded in 1:22", how many of them were installed and
// how many already at the version when some were, and what the others did,
// below the result text; nothing with -q.
std::string TotalsLine(const RunResult& run, Language language, const std::string& version)
{
    if (CurrentVerbosity() == Verbosity::Quiet || !run.durationSeconds)
        return "";
    const std::size_t changed = run.check ? run.counts.pending : run.counts.succeeded;
    // A check counts as ready only the devices its rows call ready, as its
    // sentence does; those already at the version follow apart.
    const std::size_t done = run.check ? changed : changed + run.counts.upToDate;
    const std::size_t failed = run.counts.failed + (run.check ? 0 : run.counts.pending);
    const std::string upToDate = std::to_string(run.counts.upToDate);
    std::string line =
        LocalText(run.check ? IDS_RUN_TOTALS_CHECK : IDS_RUN_TOTALS, language,
                  {std::to_string(done), std::to_string(run.rows.size()), DurationText(*run.durationSeconds)});
    if (run.counts.upToDate > 0)
        line += run.check ? LocalText(IDS_RUN_SPLIT_CHECK, language, {upToDate, version})
                          : LocalText(IDS_RUN_SPLIT, language, {std::to_string(changed), upToDate, version});
    if (failed + run.counts.notRun > 0)
        line += LocalText(IDS_RUN_OTHERS, language, {std::to_string(failed), std::to_string(run.counts.notRun)});
    return line + "\n";
}

// Hashes the package once, at the start: the JSON names the bytes the
// devices are sent, and a device sent a package that has changed since
// (its identity taken before the hash) fails with a package error.
void TakePackageState(RunContext& run)
{
    FileIdentity identity;
    if (!FileIdentityOfPath(run.package.absolute, identity))
        return;
    run.packageIdentity = identity;
    if (run.options.json)
        Sha256OfFile(run.package.absolute, run.packageSha256);  // "" when it cannot be read
}

// The checks before anything is contacted, the search of --found and the
// targets. False with the exit status when the command ends here.
bool PrepareRun(RunContext& run, int& exitStatus)
{
    const CliOptions& options = run.options;
    exitStatus = EXIT_USAGE_ERROR;
    const bool withPackage = !(options.check && options.packageFile.empty());
    if (withPackage && !CheckPackage(options.packageFile, run.package))
        return false;
    // The path travels as UTF-16 to the job: bytes that are not UTF-8 would
    // become another name and fail on every device.
    if (withPackage && !IsValidUtf8(run.package.absolute)) {
        PrintError("package file " + options.packageFile + ": its path is not valid UTF-8; rename it");
        return false;
    }
    if (!options.reportFile.empty() && !CheckReportWritable(options))
        return false;
    if (withPackage)
        TakePackageState(run);
    const std::string credentialsProblem =
        options.found ? SearchCredentialsProblem(options.credentialsFile, options.askPin) : "";
    if (!credentialsProblem.empty()) {
        PrintError(credentialsProblem);
        return false;
    }
    std::vector<std::string> addresses;
    exitStatus = EXIT_ALL_SUCCEEDED;
    if (!ChooseAddresses(options, run.session, run.package, run.packageSha256, addresses, run.carriedRows,
                         exitStatus)) {
        // The report still says that nothing ran, and stays readable by
        // --retry-failed.
        std::string error;
        if (exitStatus != EXIT_USAGE_ERROR && !options.reportFile.empty() &&
            !WriteInstallReport(options.reportFile, run.carriedRows, error, options.retryReport)) {
            PrintError(error);
            exitStatus = EXIT_SOME_FAILED;
        }
        return false;
    }
    exitStatus = EXIT_USAGE_ERROR;
    return ResolveTargets(options, addresses, run.targets);
}

// SelectionTable and PackagePath from the targets (whose credentials
// ResolveTargets has checked against the locale's character set).
void SelectTargets(RunContext& run)
{
    InstallerSession& session = run.session;
    session.SelectionTable.clear();
    for (const TargetDevice& target : run.targets) {
        const std::optional<Ipv4Address> address = Ipv4Address::Parse(target.address);
        if (!address)
            continue;
        session.SelectionTable[*address] = ToDeviceCredentials(target.credentials);
    }
    session.PackagePath = Utf8ToUtf16(run.package.absolute);
}

// Rows reach the report as devices finish; it is completed and renamed on
// every way out (end of run, Ctrl-C, SIGTERM, a second Ctrl-C).
bool OpenReport(RunContext& run)
{
    if (run.options.reportFile.empty())
        return true;
    std::string error;
    if (!run.report.Open(run.options.reportFile, error, run.options.retryReport)) {
        PrintError(error);
        return false;
    }
    std::vector<ReportRow> devices;
    for (const auto& entry : run.session.SelectionTable)
        devices.push_back({entry.first.ToString(), "", STATUS_NOT_RUN, InstallStatusName(STATUS_NOT_RUN),
                           LocalText(IDS_REPORT_NOT_STARTED, run.state.language), ""});
    for (const ReportRow& row : run.carriedRows)
        run.report.Append(row);
    run.report.SetDevices(devices,
                          {"", "", STATUS_INSTALL_FAILED, InstallStatusName(STATUS_INSTALL_FAILED),
                           LocalText(IDS_REPORT_CUT_OFF, run.state.language), ""});
    return true;
}

}  // namespace

int RunInstallCommand(const CliOptions& options, InstallerSession& session)
{
    RunContext run(options, session);
    int exitStatus = EXIT_USAGE_ERROR;
    if (!PrepareRun(run, exitStatus))
        return exitStatus;
    SelectTargets(run);
    if (!OpenReport(run))
        return EXIT_USAGE_ERROR;

    bool reportFailed = false;
    std::string reportError;
    const RunResult result = Summarise(run, RunDevices(run, reportFailed, reportError));

    // --check: a ready device is what "all succeeded" means for the exit
    // status; its row stays STATUS_PENDING so --retry-failed installs on it.
    const bool succeeded = options.check ? (result.counts.failed == 0 && result.counts.notRun == 0)
                                         : result.result == JobResult::AllSucceeded;
    int status = succeeded ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
    if (reportFailed) {
        PrintError(reportError);
        status = EXIT_SOME_FAILED;
    }
    if (options.json)
        PrintText(JsonDocumentText(InstallJson(result, run.package, run.packageSha256)));
    else if (!result.summary.empty())
        PrintResultText(
            options, "\n" + result.summaryText + "\n" + TotalsLine(result, run.state.language, options.unlessVersion));
    // A run the user cancelled ends with 130 once everything is written, so
    // a script can tell it from a failed device.
    return result.cancelled ? InterruptExitStatus() : status;
}
