/*
 * Turns device results into the program's output: JSON documents with a fixed set of keys, or
 * single terminal lines, plus the shared exit codes. Writes to standard output through PrintText,
 * which records the errno of the first failed write. A command ends by passing its status through
 * ExitStatusAfterOutput, which flushes, reports the failure and downgrades success. Notes and
 * errors go to standard error, and the atomic verbosity setting decides whether notes are shown.
 */
#include "cli/CliOutput.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <json/writer.h>

#include "discovery/DeviceRecord.h"
#include "protocol/OVDevice.h"
#include "jobs/Csv.h"
#include "platform/CodePage.h"

// Precision 15 gives the short form of a double. The writer's text goes through
// JsonControlsEscaped before the single final line feed is added.
std::string JsonDocumentText(const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    builder["precision"] = 15;
    return JsonControlsEscaped(Json::writeString(builder, document)) + "\n";
}

Json::Value VersionJson(double version)
{
    // Writing !(version >= 0.0) rejects NaN as well as negatives, and isfinite rejects +inf. So -1
    // and NaN both become null, while 3.4 stays 3.4.
    if (!(version >= 0.0) || !std::isfinite(version))
        return Json::Value(Json::nullValue);
    return Json::Value(version);
}

const char* AppStateName(int32_t appState)
{
    switch (appState) {
    case APP_STATE_NOT_INSTALLED: return "not installed";
    case APP_STATE_ENABLED: return "enabled";
    case APP_STATE_DISABLED: return "disabled";
    default: return "unknown";
    }
}

Json::Value DeviceRecordJson(const std::string& address, const DeviceRecord* record)
{
    // An unidentified device still gets every key (null or false) with the NotIdentified verdict,
    // so each entry has the same shape whether identified or not.
    Json::Value entry(Json::objectValue);
    entry["address"] = address;
    entry["identified"] = record != nullptr;
    if (!record) {
        entry["productName"] = Json::Value(Json::nullValue);
        entry["deviceName"] = Json::Value(Json::nullValue);
        entry["supported"] = false;
        entry["tandrilVersion"] = Json::Value(Json::nullValue);
        entry["neridVersion"] = Json::Value(Json::nullValue);
        entry["verdict"] = IdentifyVerdictName(IdentifyVerdict::NotIdentified);
        entry["reason"] = kNotIdentifiedReason;
        return entry;
    }
    entry["productName"] = record->productName;
    entry["deviceName"] = record->deviceName;
    entry["supported"] = record->IsSupported();
    entry["tandrilVersion"] = VersionJson(record->tandrilVersion);
    entry["neridVersion"] = VersionJson(record->neridVersion);
    entry["verdict"] = IdentifyVerdictName(record->verdict);
    entry["reason"] = VerdictText(*record);
    return entry;
}

std::string DeviceRecordText(const std::string& address, const DeviceRecord* record)
{
    // A default record whose verdict is set to NotIdentified gives the same verdict wording that
    // identified devices get.
    if (!record) {
        DeviceRecord unidentified;
        unidentified.verdict = IdentifyVerdict::NotIdentified;
        return address + "  " + VerdictText(unidentified);
    }
    std::string line = address + "  " + TerminalSafe(record->productName);
    if (!record->deviceName.empty())
        line += "  \"" + TerminalSafe(record->deviceName) + "\"";
    // The version part appears for supported devices, or when either version is already known (>=
    // 0). A record with both versions still at -1 and not supported shows names only.
    if (record->IsSupported() || record->tandrilVersion >= 0.0 || record->neridVersion >= 0.0)
        line += "  platform " + TerminalSafe(VersionText(record->tandrilVersion, record->tandrilVersionText)) +
            ", command service " + TerminalSafe(VersionText(record->neridVersion, record->neridVersionText));
    line += record->IsSupported() ? "  supported" : "  not supported: " + VerdictText(*record);
    return line;
}

DeviceCredentials ToDeviceCredentials(const CredentialTexts& texts)
{
    return DeviceCredentials {Utf8ToUtf16(texts.adminId), Utf8ToUtf16(texts.adminPin), Utf8ToUtf16(texts.remotePin)};
}

int PrintDeviceResults(bool json, const Json::Value& devices, const std::string& lines, std::size_t succeeded,
                       std::size_t total, const char* verb)
{
    if (json) {
        Json::Value document(Json::objectValue);
        document["devices"] = devices;
        PrintText(JsonDocumentText(document));
    } else {
        PrintText(lines + "\n" + std::to_string(succeeded) + " of " + std::to_string(total) + " devices " + verb +
                  ".\n");
    }
    // Success only when every device succeeded: 4 of 4 gives EXIT_ALL_SUCCEEDED and 3 of 4 gives
    // EXIT_SOME_FAILED. 0 of 0 also counts as success.
    return succeeded == total ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}

std::string CredentialProblemText(const CredentialProblem& problem)
{
    // Only the field name, address and locale charset go into the text, so a credential's value
    // never reaches a terminal or log.
    return std::string(CredentialFieldName(problem.field)) + " of " + problem.address.ToString() +
        " cannot be represented in the locale's character set (" + CodePageCharset(CODE_PAGE_ANSI) +
        "); run in a UTF-8 locale";
}

namespace {
// The errno of the first write to standard output that failed; 0 while none.
std::atomic<int> g_outputError {0};

void NoteOutputError(int error)
{
    int none = 0;
    // The compare-exchange only succeeds while the value is still 0, so later failures never
    // overwrite the first. An errno of 0 becomes EIO so a failure is never read back as "no
    // error".
    g_outputError.compare_exchange_strong(none, error != 0 ? error : EIO);
}
}  // namespace

void PrintText(const std::string& text)
{
    // A short write or a failed flush both count; errno is read at once, before anything else can
    // change it.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        NoteOutputError(errno);
}

int FinishStandardOutput()
{
    // Rows that other code wrote to stdout directly count too.
    if (std::fflush(stdout) != 0)
        NoteOutputError(errno);
    else if (std::ferror(stdout))
        NoteOutputError(EIO);
    return g_outputError.load();
}

int ExitStatusAfterOutput(int status)
{
    const int error = FinishStandardOutput();
    if (error == 0)
        return status;
    // A reader that quit (| head) is no news to the person who made it
    // quit; a full disk or /dev/full is: the output is truncated.
    if (error != EPIPE)
        PrintError(std::string("cannot write standard output: ") + std::strerror(error));
    // Only success is changed, to EXIT_SOME_FAILED; usage errors and signal statuses pass through.
    // A broken pipe still changes the status even though it prints nothing.
    return status == EXIT_ALL_SUCCEEDED ? EXIT_SOME_FAILED : status;
}

namespace {
// Atomic because worker threads may read it while printing notes.
std::atomic<Verbosity> g_verbosity {Verbosity::Normal};
}

void SetVerbosity(Verbosity verbosity)
{
    g_verbosity = verbosity;
}
Verbosity CurrentVerbosity()
{
    return g_verbosity.load();
}

void PrintNote(const std::string& text)
{
    // Notes are dropped only in Quiet; Normal and Verbose both show them.
    if (CurrentVerbosity() != Verbosity::Quiet)
        PrintError(text);
}

std::string VerdictText(const DeviceRecord& record)
{
    return TerminalSafe(IdentifyVerdictText(record));
}

std::string VerdictText(const DeviceRecord& record, Language language)
{
    return TerminalSafe(IdentifyVerdictText(record, language));
}

void PrintError(const std::string& text)
{
    // The prefix and line feed are joined first so the line goes out in one fwrite. Failures on
    // standard error are not recorded.
    const std::string line = "vxinstall-cli: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string DurationText(double seconds)
{
    // Zero, negative and NaN seconds (NaN > 0.0 is false) all become 0. Rounding comes before
    // splitting: 59.6 s gives 60, printed "1:00", and 3725 gives "1:02:05".
    const long long total = seconds > 0.0 ? std::llround(seconds) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}
