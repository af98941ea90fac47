#include "cli/CliOutput.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include <json/writer.h>

#include "discovery/DeviceRecord.h"
#include "platform/CodePage.h"

std::string JsonDocumentText(const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    builder["precision"] = 15;
    return Json::writeString(builder, document) + "\n";
}

Json::Value VersionJson(double version)
{
    if (!(version >= 0.0) || !std::isfinite(version)) return Json::Value(Json::nullValue);
    return Json::Value(version);
}

std::string VersionText(double version)
{
    if (!(version >= 0.0) || !std::isfinite(version)) return "unknown";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", version);
    return buffer;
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

std::string QueryResultText(int result)
{
    switch (result) {
    case 0: return "ok";
    case -3: return "no connection to the device's installer service";
    case -1: return "reply not understood or command refused";
    case 1: return "log-in failed (administrator ID or PINs rejected)";
    case 2: return "reply lacks an expected field";
    default: return "failed";
    }
}

Json::Value DeviceRecordJson(const std::string& address, const DeviceRecord* record)
{
    Json::Value entry(Json::objectValue);
    entry["address"] = address;
    entry["identified"] = record != nullptr;
    if (!record) {
        entry["productName"] = Json::Value(Json::nullValue);
        entry["deviceName"] = Json::Value(Json::nullValue);
        entry["supported"] = false;
        entry["tandrilVersion"] = Json::Value(Json::nullValue);
        entry["neridVersion"] = Json::Value(Json::nullValue);
        return entry;
    }
    entry["productName"] = Utf16ToUtf8(record->productName);
    entry["deviceName"] = Utf16ToUtf8(record->deviceName);
    entry["supported"] = record->IsSupported();
    entry["tandrilVersion"] = VersionJson(record->client ? record->client->m_dTandrilVersion : -1.0);
    entry["neridVersion"] = VersionJson(record->client ? record->client->m_dNeridVersion : -1.0);
    return entry;
}

std::string DeviceRecordText(const std::string& address, const DeviceRecord* record)
{
    if (!record) return address + "  not identified (no answer by OSTRA or SNMP)";
    std::string line = address + "  " + Utf16ToUtf8(record->productName);
    if (!record->deviceName.empty()) line += "  \"" + Utf16ToUtf8(record->deviceName) + "\"";
    if (record->client) {
        line += "  platform " + VersionText(record->client->m_dTandrilVersion) + ", command service " +
                VersionText(record->client->m_dNeridVersion);
    }
    line += record->IsSupported() ? "  supported" : "  not supported";
    return line;
}

DeviceCredentials ToDeviceCredentials(const CredentialTexts& texts)
{
    return DeviceCredentials{Utf8ToUtf16(texts.adminId), Utf8ToUtf16(texts.adminPin), Utf8ToUtf16(texts.remotePin)};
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
    return succeeded == total ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}

void PrintText(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintError(const std::string& text)
{
    const std::string line = "vxinstall-cli: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
