// vxinstall-cli: the tool's installation, status and search from a shell.
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CommandLine.h"
#include "cli/IdentifyCommand.h"
#include "cli/InstallCommand.h"
#include "cli/SearchCommand.h"
#include "cli/StatusCommand.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Settings.h"
#include "jobs/InstallerSession.h"
#include "platform/BrokenPipe.h"
#include "platform/CodePage.h"
#include "platform/HttpRequest.h"

int main(int argc, char** argv)
{
    IgnoreBrokenPipe();
    std::vector<std::string> args(argv + 1, argv + argc);
    CliOptions options;
    std::string error;
    // A parse failure exits with a usage error and a hint, before any settings, SNMP or session
    // exist.
    if (!ParseCommandLine(args, options, error)) {
        PrintError(error);
        PrintError(options.command == Subcommand::None ? "try 'vxinstall-cli --help'"
                                                       : "try 'vxinstall-cli " + args[0] + " --help'");
        return EXIT_USAGE_ERROR;
    }
    // --version and --help are answered before verbosity, locale or settings are set up.
    if (options.version) {
        PrintText(VersionLine());
        return ExitStatusAfterOutput(EXIT_ALL_SUCCEEDED);
    }
    if (options.help) {
        PrintText(UsageText(options.command));
        return ExitStatusAfterOutput(EXIT_ALL_SUCCEEDED);
    }
    // -q wins when both -q and -v are given.
    SetVerbosity(options.quiet ? Verbosity::Quiet : options.verbose ? Verbosity::Verbose : Verbosity::Normal);

    InitLocale();
    LoadSettings();
    // Only a positive timeout overrides the loaded setting. It is stored in the settings and
    // passed on to the HTTP layer.
    if (options.requestTimeout > 0) {
        DebugSettings.httpRequestTimeoutSeconds = static_cast<uint32_t>(options.requestTimeout);
        SetHttpRequestTimeoutSeconds(DebugSettings.httpRequestTimeoutSeconds);
    }
    // -v: the diagnostic log on standard error (always UTF-8), whatever
    // DebugMode says; the log file keeps its setting.
    if (options.verbose)
        DebugSettings.debugMode |= DEBUG_MODE_DEBUGGER;

    // Identification falls back to SNMP when a device does not answer OSTRA.
    const bool needsSnmp = options.command != Subcommand::Status;
    // Status never starts SNMP. The same flag guards SnmpCleanup below, so cleanup happens only
    // after a start.
    if (needsSnmp)
        StartSnmp();
    InstallerSession session;
    // Stays EXIT_SOME_FAILED when no subcommand matches.
    int status = EXIT_SOME_FAILED;
    switch (options.command) {
    case Subcommand::Status: status = RunStatusCommand(options); break;
    case Subcommand::Identify: status = RunIdentifyCommand(options, session); break;
    case Subcommand::Search: status = RunSearchCommand(options, session); break;
    case Subcommand::Install: status = RunInstallCommand(options, session); break;
    default: break;
    }
    // The session's tables are cleared before SNMP is cleaned up.
    session.ClearTables();
    if (needsSnmp)
        SnmpCleanup();
    // Every exit after parsing succeeds goes through ExitStatusAfterOutput.
    return ExitStatusAfterOutput(status);
}
