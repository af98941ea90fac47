#include <cstdlib>

#include <json/value.h>

#include "cli/CliOutput.h"
#include "cli/StatusCommand.h"
#include "platform/CodePage.h"
#include "protocol/OVDevice.h"

bool ResolveTargets(const CliOptions& options, const std::vector<std::string>& addresses,
                    std::vector<TargetDevice>& targets)
{
    std::string error;
    CredentialTexts defaults;
    if (!CredentialsFromEnvironment([](const char* name) { return std::getenv(name); }, defaults, error)) {
        PrintError(error);
        return false;
    }
    CredentialsFile file;
    const bool haveFile = !options.credentialsFile.empty();
    if (haveFile && !LoadCredentialsFile(options.credentialsFile, file, error)) {
        PrintError(error);
        return false;
    }
    if (!BuildTargetList(addresses, haveFile ? &file : nullptr, defaults, targets, error)) {
        PrintError(error);
        return false;
    }
    return true;
}

int RunStatusCommand(const CliOptions& options)
{
    std::vector<TargetDevice> targets;
    if (!ResolveTargets(options, options.addresses, targets)) return EXIT_USAGE_ERROR;

    Json::Value devices(Json::arrayValue);
    std::string text;
    std::size_t succeeded = 0;
    for (const TargetDevice& target : targets) {
        OVDevice device(Utf8ToUtf16(target.address));
        if (target.hasCredentials) device.SetCredentials(ToDeviceCredentials(target.credentials));
        const int result = device.QueryAppStatus();
        if (result == 0) ++succeeded;

        Json::Value entry(Json::objectValue);
        entry["address"] = target.address;
        entry["result"] = result;
        entry["tandrilVersion"] = VersionJson(device.m_dTandrilVersion);
        entry["neridVersion"] = VersionJson(device.m_dNeridVersion);
        entry["appState"] = AppStateName(device.m_nAppState);
        entry["appVersion"] = Utf16ToUtf8(device.m_strAppVersion);
        devices.append(entry);

        std::string line = target.address + "  ";
        line += result == 0 ? "ok" : "failed: " + QueryResultText(result) + " (result " + std::to_string(result) + ")";
        line += "  platform " + VersionText(device.m_dTandrilVersion) + ", command service " +
                VersionText(device.m_dNeridVersion);
        if (target.hasCredentials) {
            line += "  application " + std::string(AppStateName(device.m_nAppState));
            if (!device.m_strAppVersion.empty()) line += " " + Utf16ToUtf8(device.m_strAppVersion);
        }
        text += line + "\n";
    }

    return PrintDeviceResults(options.json, devices, text, succeeded, targets.size(), "answered");
}
