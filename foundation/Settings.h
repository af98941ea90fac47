#pragma once
// Process-wide settings, read once at start-up, and the log's shared state.
#include <cstdint>
#include <string>
#include <vector>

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
    // Every warning the last load gave: files not read, unknown names,
    // values that cannot be read.
    std::vector<std::string> settingsWarnings;
};

// Filled by LoadSettings before any other thread exists; read without locking
// afterwards. Tests may assign fields directly.
extern DebugSettingsRecord DebugSettings;

// Reads "DebugMode", "DebugLogSize", "MaxThreadCount", "SnmpCommunity" and
// "HttpRequestTimeout" from the system-wide settings files and then the
// user's (SettingsFile::SearchPaths), a later file replacing a value name by
// name; applies the request time-out to HTTP requests and computes the log
// path in the temp directory. A file that is not read (not a regular file,
// over 64 KiB), an unknown name, a value that cannot be read and an
// SnmpCommunity that is empty or holds control characters each give one
// warning through ReportSettingsWarning; the value in force before stays.
void LoadSettings();
// Same, from one explicit settings file (tests); a missing file is skipped.
void LoadSettingsFromFile(const std::string& path);

// Tells the user about a setting that does not take effect. The one channel
// for it in every front end: standard error (the log may not be set up, and
// may be the thing that failed). One line; control characters are escaped.
void ReportSettingsWarning(const std::string& text);

