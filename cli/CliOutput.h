#pragma once
// Shared pieces of the subcommands' output: exit codes, JSON writing, and
// device entries. The texts of command results and verdicts live beside
// their types (CommandResultText, IdentifyVerdictText, VersionText).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cli/Credentials.h"
#include "discovery/IdentifyVerdictText.h"
#include "foundation/StringTable.h"
#include "foundation/TerminalText.h"
#include "jobs/CredentialCheck.h"
#include "protocol/CommandResult.h"
#include "protocol/DeviceCredentials.h"

enum ExitCode : int {
    EXIT_ALL_SUCCEEDED = 0,
    EXIT_SOME_FAILED = 1,
    EXIT_USAGE_ERROR = 2,
};

// One JSON document as UTF-8 text (no \u escapes for non-ASCII), with a
// final line feed. Doubles keep their short form (3.4, not 3.3999...).
std::string JsonDocumentText(const Json::Value& document);

// A version as JSON: its number, or null while it is still unknown (< 0).
Json::Value VersionJson(double version);

// "unknown", "not installed", "enabled", "disabled".
const char* AppStateName(int32_t appState);

// The JSON entry of an identified device ("address", "identified",
// "productName", "deviceName", "supported", "tandrilVersion",
// "neridVersion"). record may be null (not identified).
Json::Value DeviceRecordJson(const std::string& address, const DeviceRecord* record);
// One line for people describing the same.
std::string DeviceRecordText(const std::string& address, const DeviceRecord* record);

DeviceCredentials ToDeviceCredentials(const CredentialTexts& texts);

// Prints {"devices": devices} or the text lines and "N of M devices <verb>.";
// returns the exit status for succeeded of total.
int PrintDeviceResults(bool json, const Json::Value& devices, const std::string& lines, std::size_t succeeded,
                       std::size_t total, const char* verb);

// "admin_pin of 10.0.0.1 cannot be represented in the locale's character
// set (ANSI_X3.4-1968); run in a UTF-8 locale": names the field, never its text.
std::string CredentialProblemText(const CredentialProblem& problem);

void PrintText(const std::string& text);  // stdout
// Flushes standard output; the errno of the first write to it that failed
// (EIO when none was recorded), 0 when all of it was written.
int FinishStandardOutput();
// The exit status of a command that would end with `status`, once its
// output is flushed: a failed write is named on standard error (a broken
// pipe quietly) and turns success into EXIT_SOME_FAILED.
int ExitStatusAfterOutput(int status);
void PrintError(const std::string& text);  // stderr, prefixed "vxinstall-cli: ", line feed added
// Like PrintError, for warnings and notes; silent with -q.
void PrintNote(const std::string& text);

// How much the program says besides its results: -q (results only), the
// default, -v (the diagnostic log on standard error as well).
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity verbosity);
Verbosity CurrentVerbosity();

// A duration as m:ss, or h:mm:ss from an hour on (rounded to the second).
std::string DurationText(double seconds);

// IdentifyVerdictText made safe for a terminal.
std::string VerdictText(const DeviceRecord& record);
std::string VerdictText(const DeviceRecord& record, Language language);
