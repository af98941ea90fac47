#pragma once
// Process-wide settings, read once at start-up, and the log's shared state.
#include <cstdint>
#include <string>

constexpr uint32_t DEBUG_MODE_DEBUGGER = 1;  // send each message to the debugger channel
constexpr uint32_t DEBUG_MODE_FILE = 2;      // append each message to the log file
constexpr uint32_t DEBUG_MODE_MEMORY = 4;    // trace tracked allocations and frees

constexpr uint32_t DEFAULT_LOG_SIZE_CAP = 104857600u;  // 100 MiB
constexpr int32_t DEFAULT_MAX_THREAD_COUNT = 2;
constexpr const char* DEFAULT_SNMP_COMMUNITY = "public";
constexpr uint32_t DEFAULT_HTTP_REQUEST_TIMEOUT_SECONDS = 120;

struct DebugSettingsRecord {
    uint32_t debugMode = 0;
    uint32_t logSizeCap = DEFAULT_LOG_SIZE_CAP;
    int32_t maxThreadCount = DEFAULT_MAX_THREAD_COUNT;
    std::u16string logFilePath;                          // at most 259 characters
    uint32_t logWriteOffset = 0;                         // owned by the log writer, under its lock
    std::string snmpCommunity = DEFAULT_SNMP_COMMUNITY;  // "SnmpCommunity"
    // "HttpRequestTimeout": the longest one HTTP request to a device may take
    // as a whole, however slowly its reply keeps coming.
    uint32_t httpRequestTimeoutSeconds = DEFAULT_HTTP_REQUEST_TIMEOUT_SECONDS;
    // Why an existing settings file was not read (the defaults stand), or "".
    std::string settingsWarning;
};

// Filled by LoadSettings before any other thread exists; read without locking
// afterwards. Tests may assign fields directly.
extern DebugSettingsRecord DebugSettings;

// Reads "DebugMode", "DebugLogSize", "MaxThreadCount", "SnmpCommunity" and
// "HttpRequestTimeout" from the user's settings file, applies the request
// time-out to HTTP requests and computes the log path in the temp directory.
// A settings file that is not read (not a regular file, over 64 KiB) leaves
// the defaults, fills settingsWarning and says so on standard error.
void LoadSettings();
// Same, from an explicit settings file (tests); a missing file means defaults.
void LoadSettingsFromFile(const std::string& path);

// The fixed tool version text used in the settings key and the log name.
constexpr const char16_t* TOOL_VERSION_TEXT = u"1.0.0.0";
