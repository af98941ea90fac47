#include "foundation/Settings.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "foundation/TerminalText.h"
#include "platform/CodePage.h"
#include "platform/HttpRequest.h"
#include "platform/SettingsFile.h"
#include "platform/TempDirectory.h"

DebugSettingsRecord DebugSettings;

namespace {

constexpr std::size_t MAX_LOG_PATH_LENGTH = 259;
constexpr uint32_t MEBIBYTE = 1048576u;

std::u16string ComputeLogFilePath()
{
    std::u16string path = GetTempDirectory() + u"OV_Installer_" + Utf8ToUtf16(kFixedVersionText) + u".log";
    if (path.size() > MAX_LOG_PATH_LENGTH) {
        std::size_t cut = MAX_LOG_PATH_LENGTH;
        // Never leave half of a surrogate pair at the end.
        if (path[cut - 1] >= 0xD800 && path[cut - 1] <= 0xDBFF)
            --cut;
        path.resize(cut);
    }
    return path;
}

// A number value this tool knows. Every one holds 4 bytes, so any number
// from 0 to 4294967295 is read; the rules for 0, for the largest log sizes
// and for thread counts that read negative are applied afterwards.
struct NumberSetting {
    const char* name;
    void (*apply)(DebugSettingsRecord& record, uint32_t value);
    int64_t (*current)(const DebugSettingsRecord& record);
};

const NumberSetting NUMBER_SETTINGS[] = {
    {"DebugMode", [](DebugSettingsRecord& r, uint32_t v) { r.debugMode = v; },
     [](const DebugSettingsRecord& r) -> int64_t { return r.debugMode; }},
    // 4096 MiB and more do not fit the 32-bit cap: the largest cap stands for
    // them instead of a wrapped-around product.
    {"DebugLogSize",
     [](DebugSettingsRecord& r, uint32_t v) {
         r.logSizeCap = static_cast<uint32_t>(std::min<uint64_t>(uint64_t {v} * MEBIBYTE, UINT32_MAX));
     },
     [](const DebugSettingsRecord& r) -> int64_t { return r.logSizeCap / MEBIBYTE; }},
    // 0 keeps the count there is. The value is signed: 4294967295 reads as
    // -1, which the task queue takes as one worker.
    {"MaxThreadCount",
     [](DebugSettingsRecord& r, uint32_t v) {
         if (v != 0)
             r.maxThreadCount = static_cast<int32_t>(v);
     },
     [](const DebugSettingsRecord& r) -> int64_t { return r.maxThreadCount; }},
    // 0 keeps the time-out there is: never "no limit".
    {"HttpRequestTimeout",
     [](DebugSettingsRecord& r, uint32_t v) {
         if (v != 0)
             r.httpRequestTimeoutSeconds = v;
     },
     [](const DebugSettingsRecord& r) -> int64_t { return r.httpRequestTimeoutSeconds; }},
};

constexpr const char* SNMP_COMMUNITY_NAME = "SnmpCommunity";

std::string Where(const std::string& path, int line)
{
    return path + ":" + std::to_string(line) + ": ";
}

void Warn(DebugSettingsRecord& record, const std::string& text)
{
    record.settingsWarnings.push_back(text);
    ReportSettingsWarning(text);
}

bool HoldsControlCharacters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The community is a password of sorts: a warning names the line, never the
// value. An empty one, or one holding control characters, is not used; the
// value in force stays (the default, or the one an earlier line set).
void ApplyCommunity(DebugSettingsRecord& record, const SettingsFile::Entry& entry, const std::string& path)
{
    if (entry.value.empty()) {
        const bool isDefault = record.snmpCommunity == DEFAULT_SNMP_COMMUNITY;
        Warn(record,
             Where(path, entry.line) + "SnmpCommunity is empty; using " +
                 (isDefault ? "the default" : "the value set before"));
        return;
    }
    if (HoldsControlCharacters(entry.value)) {
        Warn(record, Where(path, entry.line) + "SnmpCommunity holds control characters; ignored");
        return;
    }
    record.snmpCommunity = entry.value;
}

void ApplyEntry(DebugSettingsRecord& record, const SettingsFile::Entry& entry, const std::string& path)
{
    if (!entry.hasEquals) {
        // The line is not repeated: it may hold a community name.
        Warn(record, Where(path, entry.line) + "not a Name=value line; ignored");
        return;
    }
    if (entry.name == SNMP_COMMUNITY_NAME) {
        ApplyCommunity(record, entry, path);
        return;
    }
    for (const NumberSetting& setting : NUMBER_SETTINGS) {
        if (entry.name != setting.name)
            continue;
        const std::optional<uint32_t> value = SettingsFile::ParseNumber(entry.value);
        if (value) {
            setting.apply(record, *value);
        } else {
            Warn(record,
                 Where(path, entry.line) + entry.name + "=" + entry.value +
                     " is not a whole number from 0 to 4294967295; using " + std::to_string(setting.current(record)));
        }
        return;
    }
    Warn(record, Where(path, entry.line) + "unknown setting \"" + entry.name + "\"; ignored");
}

void ApplyFile(DebugSettingsRecord& record, const std::string& path)
{
    const SettingsFile file = SettingsFile::OpenFile(path);
    if (!file.Warning().empty()) {
        Warn(record, "settings file \"" + path + "\" ignored (" + file.Warning() + ")");
        return;
    }
    for (const SettingsFile::Entry& entry : file.Entries())
        ApplyEntry(record, entry, path);
}

}  // namespace

void ReportSettingsWarning(const std::string& text)
{
    const std::string line = "warning: " + TerminalSafe(text) + "\n";
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

namespace {

void LoadSettingsFromFiles(const std::vector<std::string>& paths)
{
    DebugSettingsRecord record;
    for (const std::string& path : paths)
        ApplyFile(record, path);

    const std::u16string logPath = ComputeLogFilePath();
    if (!logPath.empty() && logPath != DebugSettings.logFilePath)
        DebugSettings.logFilePath = logPath;
    DebugSettings.debugMode = record.debugMode;
    DebugSettings.logSizeCap = record.logSizeCap;
    DebugSettings.maxThreadCount = record.maxThreadCount;
    DebugSettings.snmpCommunity = record.snmpCommunity;
    DebugSettings.httpRequestTimeoutSeconds = record.httpRequestTimeoutSeconds;
    DebugSettings.settingsWarnings = record.settingsWarnings;
    SetHttpRequestTimeoutSeconds(record.httpRequestTimeoutSeconds);
}

}  // namespace

void LoadSettings()
{
    LoadSettingsFromFiles(SettingsFile::SearchPaths());
}

void LoadSettingsFromFile(const std::string& path)
{
    LoadSettingsFromFiles({path});
}
