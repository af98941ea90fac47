#include "foundation/Log.h"

#include "foundation/Settings.h"
#include "foundation/TerminalText.h"
#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/LastError.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// A message needs room for itself and a terminating NUL in the largest
// buffer (65,536 characters).
constexpr std::size_t MAX_MESSAGE_LENGTH = 65535;
constexpr std::size_t MAX_PREFIX_LENGTH = 42;
constexpr std::size_t MAX_NARROW_FORMAT_LENGTH = 65535;

// Serialises every file writer around the shared write offset, so each line
// lands whole at its own position.
std::mutex g_fileLock;
// Whether the user has been told that the log file is refused (under
// g_fileLock): once per process, not once per line.
bool g_bRefusalReported = false;

void AppendUtf16Le(std::string& bytes, std::u16string_view text)
{
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
}

uint32_t ClampOffset(uint64_t offset)
{
    // An offset past the 32-bit range still has to read as "beyond the cap".
    return static_cast<uint32_t>(std::min<uint64_t>(offset, std::numeric_limits<uint32_t>::max()));
}

// The length of the message without the line ends that close it.
std::size_t LengthWithoutLineEnds(const std::u16string& message)
{
    const std::size_t last = message.find_last_not_of(u"\r\n");
    return last == std::u16string::npos ? 0 : last + 1;
}

void WriteLineToFile(const std::u16string& message)
{
    const std::size_t end = LengthWithoutLineEnds(message);

    const LocalTimeValue now = GetLocalTimeValue();
    std::u16string prefix;
    if (!FormatLogMessage(u"[%04d%02d%02d%02d%02d%02d%03d][%d][%d]",
                          {now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                           GetCurrentProcessIdValue(), GetCurrentThreadIdValue()},
                          prefix) ||
        prefix.size() > MAX_PREFIX_LENGTH)
        return;

    std::lock_guard<std::mutex> lock(g_fileLock);
    if (DebugSettings.logFilePath.empty())
        return;
    PrivateFile file = PrivateFile::OpenOrCreate(Utf16ToUtf8(DebugSettings.logFilePath));
    if (!file.IsOpen()) {
        if (!g_bRefusalReported) {
            g_bRefusalReported = true;
            ReportSettingsWarning("log file \"" + Utf16ToUtf8(DebugSettings.logFilePath) +
                                  "\" cannot be opened safely (its folder cannot be written, or it is not a "
                                  "regular file of this user with one name); log lines are not written to it");
        }
        return;
    }

    uint64_t size = 0;
    const bool haveSize = file.Size(size);
    std::string buffer;
    buffer.reserve(2 + 2 * (prefix.size() + end + 2));
    if (haveSize && size == 0)
        AppendUtf16Le(buffer, u"\xFEFF");
    AppendUtf16Le(buffer, prefix);
    AppendUtf16Le(buffer, std::u16string_view(message.data(), end));
    AppendUtf16Le(buffer, u"\r\n");

    const uint32_t offset = DebugSettings.logWriteOffset;
    uint64_t position;
    if (haveSize && size == 0) {
        // A new (or deleted and recreated) file starts over with its mark.
        position = 0;
    } else if (offset > DebugSettings.logSizeCap) {
        position = 2;  // wrap: overwrite the oldest lines, just after the mark
    } else {
        position = haveSize ? size : offset;
        if (offset != 0 && offset < size)
            position = offset;
    }

    DebugSettings.logWriteOffset = ClampOffset(position);
    const long long written = file.WriteAt(position, buffer.data(), buffer.size());
    if (written >= 0 && static_cast<std::size_t>(written) == buffer.size())
        DebugSettings.logWriteOffset = ClampOffset(position + buffer.size());
}

// A message for the mirror on standard error, which is usually a terminal:
// device names, reply headers and bodies are logged as they came, so every
// line is escaped (the log file keeps them as they are). The line feeds
// that end the message stay; a carriage return among them (a reply's
// headers end in one) would only move the cursor, and is dropped.
std::u16string MirrorText(const std::u16string& message)
{
    const std::size_t end = LengthWithoutLineEnds(message);
    const std::size_t lineFeeds = static_cast<std::size_t>(std::count(message.begin() + end, message.end(), u'\n'));
    return Utf8ToUtf16(TerminalSafeLines(Utf16ToUtf8(message.substr(0, end)))) + std::u16string(lineFeeds, u'\n');
}

}  // namespace

int WriteLogV(const char16_t* format, std::initializer_list<LogArg> args)
{
    LastErrorGuard keepErrno;
    if (format == nullptr)
        return 0;
    std::u16string message;
    if (!FormatLogMessage(format, args, message) || message.size() > MAX_MESSAGE_LENGTH)
        return 0;
    const uint32_t mode = DebugSettings.debugMode;
    if (mode & DEBUG_MODE_DEBUGGER)
        OutputDebugText(MirrorText(message));
    if (mode & DEBUG_MODE_FILE)
        WriteLineToFile(message);
    return 1;
}

int WriteLogAV(const char* format, std::initializer_list<LogArg> args)
{
    LastErrorGuard keepErrno;
    if (format == nullptr || std::strlen(format) > MAX_NARROW_FORMAT_LENGTH)
        return 0;
    std::u16string wide;
    if (!MultiByteToWide(CODE_PAGE_ANSI, format, wide))
        return 0;
    return WriteLogV(wide.c_str(), args);
}

bool IsLogOutputOn()
{
    return (DebugSettings.debugMode & (DEBUG_MODE_DEBUGGER | DEBUG_MODE_FILE)) != 0;
}

int LogLastErrorText()
{
    const int code = GetLastErrorCode();
    WriteLog(u"%s \n", GetSystemErrorText(code));
    SetLastErrorCode(code);
    return code;
}

void ResetLogStateForTesting()
{
    std::lock_guard<std::mutex> lock(g_fileLock);
    DebugSettings.logWriteOffset = 0;
    g_bRefusalReported = false;
}
