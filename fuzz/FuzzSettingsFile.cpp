// The settings file's text: every line form, every number form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SettingsFile.h"

// Inputs longer than SettingsFile::MAX_FILE_BYTES are skipped and never parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > SettingsFile::MAX_FILE_BYTES)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsFile settings = SettingsFile::ParseText(text);
    // Each name is queried both as a number and as a string, and the results are dropped, so only
    // a crash or a leak during parsing or lookup shows.
    for (const char* name : {"DebugMode", "DebugLogSize", "MaxThreadCount", "HttpRequestTimeout", "SnmpCommunity"}) {
        settings.QueryNumber(name);
        settings.QueryString(name);
    }
    return 0;
}
