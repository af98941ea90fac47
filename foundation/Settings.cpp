#include "foundation/Settings.h"

#include <unistd.h>

#include <algorithm>

#include "platform/HttpRequest.h"
#include "platform/SettingsFile.h"
#include "platform/TempDirectory.h"

DebugSettingsRecord DebugSettings;

namespace {

constexpr std::size_t MAX_LOG_PATH_LENGTH = 259;
constexpr uint32_t MEBIBYTE = 1048576u;

std::u16string ComputeLogFilePath()
{
    std::u16string path = GetTempDirectory() + u"OV_Installer_" + TOOL_VERSION_TEXT + u".log";
    if (path.size() > MAX_LOG_PATH_LENGTH) {
        std::size_t cut = MAX_LOG_PATH_LENGTH;
        // Never leave half of a surrogate pair at the end.
        if (path[cut - 1] >= 0xD800 && path[cut - 1] <= 0xDBFF)
            --cut;
        path.resize(cut);
    }
    return path;
}

void WarnOnStandardError(const std::string& text)
{
    // The log is not set up yet: standard error is the one place to say it.
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ApplySettings(const SettingsFile& file, const std::string& settingsPath)
{
    uint32_t debugMode = 0;
    uint32_t logSizeCap = DEFAULT_LOG_SIZE_CAP;
    int32_t maxThreadCount = DEFAULT_MAX_THREAD_COUNT;
    std::string community = DEFAULT_SNMP_COMMUNITY;
    uint32_t requestTimeout = DEFAULT_HTTP_REQUEST_TIMEOUT_SECONDS;

    if (file.Opened()) {
        if (auto value = file.QueryNumber("DebugMode"))
            debugMode = *value;
        if (auto value = file.QueryNumber("DebugLogSize"))
            // 4096 MiB and more do not fit the 32-bit cap: the largest
            // cap stands for them instead of a wrapped-around product.
            logSizeCap = static_cast<uint32_t>(std::min<uint64_t>(uint64_t {*value} * MEBIBYTE, UINT32_MAX));
        if (auto value = file.QueryNumber("MaxThreadCount")) {
            if (*value != 0)
                maxThreadCount = static_cast<int32_t>(*value);
        }
        if (auto value = file.QueryString("SnmpCommunity"))
            community = *value;
        if (auto value = file.QueryNumber("HttpRequestTimeout")) {
            if (*value != 0)
                requestTimeout = *value;
        }
    }
    if (!file.Warning().empty())
        WarnOnStandardError("Settings file \"" + settingsPath + "\" ignored (" + file.Warning() +
                            "); the defaults apply.\n");

    const std::u16string path = ComputeLogFilePath();
    if (!path.empty() && path != DebugSettings.logFilePath)
        DebugSettings.logFilePath = path;
    DebugSettings.debugMode = debugMode;
    DebugSettings.logSizeCap = logSizeCap;
    DebugSettings.maxThreadCount = maxThreadCount;
    DebugSettings.snmpCommunity = community;
    DebugSettings.httpRequestTimeoutSeconds = requestTimeout;
    DebugSettings.settingsWarning = file.Warning();
    SetHttpRequestTimeoutSeconds(requestTimeout);
}

}  // namespace

void LoadSettings()
{
    const std::string path = SettingsFile::UserSettingsPath();
    ApplySettings(SettingsFile::OpenFile(path), path);
}

void LoadSettingsFromFile(const std::string& path)
{
    ApplySettings(SettingsFile::OpenFile(path), path);
}
