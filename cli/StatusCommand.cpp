/*
 * Runs the status subcommand and provides steps that install shares: collecting addresses,
 * attaching credentials to them, and querying many devices in parallel with live progress.
 * RunStatusCommand gathers the addresses and resolves them to targets, then sorts them by address.
 * It queries each device on worker threads into that device's own Answer slot. Afterwards it
 * builds the JSON entries and text lines in sorted order and counts successes, answers and refused
 * log-ins for the summary and the exit status.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/InputFile.h"
#include "cli/ProgressDisplay.h"
#include "cli/StatusCommand.h"
#include "foundation/CauseText.h"
#include "jobs/Csv.h"
#include "jobs/SelectionTable.h"
#include "jobs/TargetAddresses.h"
#include "jobs/WorkerPool.h"
#include "platform/CodePage.h"
#include "protocol/OVDevice.h"

void QueryInParallel(bool json, std::size_t count, const std::string& succeededWord,
                     const std::function<bool(std::size_t)>& work)
{
    const bool quiet = CurrentVerbosity() == Verbosity::Quiet;
    // Off for -q or --json, so standard error carries nothing drawn; otherwise ModeFor decides
    // from whether standard error and standard output are terminals.
    const ProgressDisplay::Mode mode =
        quiet || json ? ProgressDisplay::Mode::Off : ProgressDisplay::ModeFor(stderr, stdout);
    ProgressDisplay progress(stderr, mode, count, succeededWord);
    std::atomic<std::size_t> started {0};
    // Queued is count minus the tasks taken so far, clamped so it cannot wrap below zero: count 40
    // with 16 started gives 24. The probe is read from the ticker thread, hence the atomic
    // counter.
    progress.SetQueuedProbe([&] { return count - std::min(count, started.load()); });
    progress.StartTicker();
    WorkerPool::RunEach(count, kMaxParallelQueries, [&](std::size_t i) {
        // Counted before work(i) runs, so the device shows as running rather than queued while it
        // is being asked.
        ++started;
        progress.OnQueryFinished(work(i));
    });
    // Erases the block and stops the ticker, which reads started through the probe's reference
    // capture; both live in this frame.
    progress.Finish();
}

bool GatherAddresses(const CliOptions& options, std::vector<std::string>& addresses)
{
    // The list is seeded with the command-line addresses before the targets file is parsed into
    // it.
    addresses = options.addresses;
    if (!options.targetsFile.empty()) {
        std::string text;
        std::string error;
        if (!ReadInputFile(options.targetsFile, text, error)) {
            PrintError("cannot read targets file " + error);
            return false;
        }
        if (!ParseTargetsText(text, addresses, error)) {
            PrintError("targets file " +
                       (options.targetsFile == "-" ? std::string("standard input") : options.targetsFile) + ": " +
                       error);
            return false;
        }
        // An empty list is an error only when a targets file was read; without one, nothing is
        // checked here.
        if (addresses.empty()) {
            PrintError("the targets file lists no address");
            return false;
        }
    }
    // Keeps the first occurrence of each address in its given order: a, b, a becomes a, b.
    // Comparison is on the exact text, so two spellings of one address both stay.
    std::set<std::string> seen;
    std::vector<std::string> unique;
    for (const std::string& a : addresses)
        if (seen.insert(a).second)
            unique.push_back(a);
    addresses.swap(unique);
    return true;
}

bool ResolveTargets(const CliOptions& options, const std::vector<std::string>& addresses,
                    std::vector<TargetDevice>& targets)
{
    std::string error;
    CredentialTexts defaults;
    const EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    // Credentials from the environment become the defaults for every target; a malformed one stops
    // the run.
    if (!CredentialsFromEnvironment(environment, defaults, error)) {
        PrintError(error);
        return false;
    }
    CredentialsFile file;
    const bool haveFile = !options.credentialsFile.empty();
    if (haveFile && !LoadCredentialsFile(options.credentialsFile, file, error)) {
        PrintError(error);
        return false;
    }
    for (const std::string& warning : file.warnings)
        PrintNote("warning: " + warning);
    if (options.askPin) {
        std::string pin;
        if (!AskSecretOnTerminal("Administrator PIN: ", pin, error) || !IsValidUtf8(pin)) {
            PrintError(error.empty() ? "the PIN is not valid UTF-8" : error);
            return false;
        }
        defaults.adminPin = pin;
    }
    // Tells BuildTargetList whether defaults were given at all, either by the prompt or by the
    // environment.
    const bool defaultsGiven = options.askPin || EnvironmentGivesCredentials(environment);
    if (!BuildTargetList(addresses, haveFile ? &file : nullptr, defaults, targets, error, defaultsGiven)) {
        PrintError(error);
        return false;
    }
    // status without credentials reads versions only; an installation
    // always logs in, so it does not start without them.
    if (options.command == Subcommand::Install) {
        const std::string problem = MissingCredentialsProblem(targets);
        if (!problem.empty()) {
            PrintError(problem);
            return false;
        }
    }
    // A credential the locale cannot carry would be sent altered and read
    // as a wrong PIN: refuse the run before any device is asked.
    SelectionMap credentials;
    // Only targets whose address parses as IPv4 and that have credentials are checked. The map
    // holds one entry per address.
    for (const TargetDevice& target : targets)
        if (const std::optional<Ipv4Address> address = Ipv4Address::Parse(target.address); address && target.hasCredentials)
            credentials[*address] = ToDeviceCredentials(target.credentials);
    if (const std::optional<CredentialProblem> problem = FindUnrepresentableCredential(credentials)) {
        PrintError(CredentialProblemText(*problem));
        return false;
    }
    return true;
}

namespace {

// What one device said to the status query.
struct Answer {
    // The defaults stand for a device that gave nothing. HttpFailure is not counted as answered.
    CommandResult result = CommandResult::HttpFailure;
    // -1.0 marks a version the device did not report.
    double tandril = -1.0;
    double nerid = -1.0;
    std::string tandrilText;  // as the device wrote them
    std::string neridText;
    int32_t appState = APP_STATE_UNKNOWN;
    std::string appVersion;           // whole, as the device wrote it
    std::optional<bool> listTrusted;  // whether the list would prove a version; none when no list was read
    std::string listDoubt;            // why it would not
};

// Adds one device's JSON entry and text line.
void DescribeAnswer(const TargetDevice& target, const Answer& a, Json::Value& devices, std::string& text)
{
    Json::Value entry(Json::objectValue);
    entry["address"] = target.address;
    entry["result"] = CommandResultCode(a.result);
    entry["tandrilVersion"] = VersionJson(a.tandril);
    entry["neridVersion"] = VersionJson(a.nerid);
    entry["appState"] = AppStateName(a.appState);
    // An empty application version becomes JSON null.
    entry["appVersion"] = a.appVersion.empty() ? Json::Value() : Json::Value(a.appVersion);
    entry["appListTrusted"] = a.listTrusted ? Json::Value(*a.listTrusted) : Json::Value();
    std::string message = CommandResultText(a.result);
    // Without credentials a refused log-in is expected, so the message says why instead of giving
    // the generic text.
    if (a.result == CommandResult::LoginFailed && !target.hasCredentials)
        message = "log-in refused: no credentials were given";
    entry["message"] = message;
    devices.append(entry);

    std::string line = target.address + "  ";
    // Either "ok", or "failed:" with the message and the numeric result code.
    line += a.result == CommandResult::Success
        ? "ok"
        : "failed: " + message + " (result " + std::to_string(CommandResultCode(a.result)) + ")";
    // The version strings come from the device, so they pass through TerminalSafe before reaching
    // the terminal.
    line += "  platform " + TerminalSafe(VersionText(a.tandril, a.tandrilText)) + ", command service " +
        TerminalSafe(VersionText(a.nerid, a.neridText));
    // The application state and version are shown only for devices that had credentials.
    if (target.hasCredentials) {
        line += "  application " + std::string(AppStateName(a.appState));
        if (!a.appVersion.empty())
            line += " " + TerminalSafe(a.appVersion);
        // Comparing the optional with false holds only when a list was read and is not trusted.
        // With no list read, nothing is added.
        if (a.listTrusted == false)
            line += " (unverified: " + a.listDoubt + ")";
    }
    text += line + "\n";
}

}  // namespace

int RunStatusCommand(const CliOptions& options)
{
    std::vector<std::string> addresses;
    if (!GatherAddresses(options, addresses))
        return EXIT_USAGE_ERROR;
    std::vector<TargetDevice> targets;
    if (!ResolveTargets(options, addresses, targets))
        return EXIT_USAGE_ERROR;
    // Results come out in address order whatever order the queries finish in. The stable sort
    // keeps equal addresses in their given order.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const TargetDevice& a, const TargetDevice& b) { return AddressLess(a.address, b.address); });
    const std::size_t withoutCredentials = static_cast<std::size_t>(std::count_if(
        targets.begin(), targets.end(), [](const TargetDevice& t) { return !t.hasCredentials; }));
    if (withoutCredentials > 0)
        PrintNote("no credentials for " + std::to_string(withoutCredentials) + " of " +
                  std::to_string(targets.size()) +
                  " device(s): their versions only, without a log-in or the application state");

    // Each query writes only its own slot.
    std::vector<Answer> answers(targets.size());
    QueryInParallel(options.json, targets.size(), "answered", [&](std::size_t i) {
        const TargetDevice& target = targets[i];
        OVDevice device(Utf8ToUtf16(target.address));
        if (target.hasCredentials)
            device.SetCredentials(ToDeviceCredentials(target.credentials));
        Answer& a = answers[i];
        const AppStatusReply reply = device.QueryAppStatus();
        a.result = reply.result;
        a.tandril = reply.status.tandrilVersion;
        a.nerid = reply.status.neridVersion;
        a.tandrilText = reply.status.tandrilVersionText;
        a.neridText = reply.status.neridVersionText;
        a.appState = reply.status.appState;
        a.appVersion = Utf16ToUtf8(reply.status.appVersion);
        // When an application list came back, its trust and doubt are kept. A listed application
        // takes its version from ProvedVersionText, which replaces the device's own string.
        if (reply.appList) {
            a.listTrusted = reply.appList->Trusted();
            a.listDoubt = Utf16ToUtf8(CauseText(reply.appList->Doubt(), Language::English));
            if (reply.appList->listed)
                a.appVersion = ProvedVersionText(*reply.appList);
        }
        // Progress counts only Success as answered, while the summary below counts every reply
        // except HttpFailure.
        return a.result == CommandResult::Success;
    });

    Json::Value devices(Json::arrayValue);
    std::string text;
    std::size_t succeeded = 0;
    std::size_t answered = 0;  // the device's service answered, a refused log-in too
    std::size_t refused = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const TargetDevice& target = targets[i];
        const Answer& a = answers[i];
        if (a.result == CommandResult::Success)
            ++succeeded;
        // Example: Success, LoginFailed and HttpFailure give succeeded 1, answered 2 and refused
        // 1. The verb becomes "answered (1 refused the log-in)" and the exit status is
        // EXIT_SOME_FAILED.
        if (a.result != CommandResult::HttpFailure)
            ++answered;
        if (a.result == CommandResult::LoginFailed)
            ++refused;

        DescribeAnswer(target, a, devices, text);
    }

    const std::string verb =
        refused > 0 ? "answered (" + std::to_string(refused) + " refused the log-in)" : std::string("answered");
    PrintDeviceResults(options.json, devices, text, answered, targets.size(), verb.c_str());
    return succeeded == targets.size() ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}
