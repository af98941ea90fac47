#include "foundation/Settings.h"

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

void ApplySettings(const SettingsFile& file)
{
    uint32_t debugMode = 0;
    uint32_t logSizeCap = DEFAULT_LOG_SIZE_CAP;
    int32_t maxThreadCount = DEFAULT_MAX_THREAD_COUNT;
    std::string community = DEFAULT_SNMP_COMMUNITY;

    if (file.Opened()) {
        if (auto value = file.QueryNumber("DebugMode"))
            debugMode = *value;
        if (auto value = file.QueryNumber("DebugLogSize"))
            logSizeCap = *value * MEBIBYTE;  // 32-bit product, wraps by design
        if (auto value = file.QueryNumber("MaxThreadCount")) {
            if (*value != 0)
                maxThreadCount = static_cast<int32_t>(*value);
        }
        if (auto value = file.QueryString("SnmpCommunity"))
            community = *value;
    }

    const std::u16string path = ComputeLogFilePath();
    if (!path.empty() && path != DebugSettings.logFilePath)
        DebugSettings.logFilePath = path;
    DebugSettings.debugMode = debugMode;
    DebugSettings.logSizeCap = logSizeCap;
    DebugSettings.maxThreadCount = maxThreadCount;
    DebugSettings.snmpCommunity = community;
}

}  // namespace

void LoadSettings()
{
    ApplySettings(SettingsFile::OpenForUser());
}

void LoadSettingsFromFile(const std::string& path)
{
    ApplySettings(SettingsFile::OpenFile(path));
}
