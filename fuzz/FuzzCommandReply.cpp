// A command reply's text, as the device sends it, along the path the client
// takes: decoding by the response's charset, masking for the log, parsing
// and reading the reply fields. Must neither crash nor leak, and (with
// -timeout) never take long for any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/HttpRequest.h"
#include "protocol/CommandDocument.h"
#include "protocol/OVDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the charset the response names.
    static const char* const kCharsets[] = {"", "UTF-8", "ISO-8859-1", "Shift_JIS"};
    const std::string charset = kCharsets[data[0] % 4];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::u16string text = DecodeCharset(charset, bytes);

    const std::u16string masked = MaskSecretValues(text);
    if (masked.size() > text.size() + 3 * text.size())
        __builtin_trap();

    Json::Value reply;
    if (ReadCommandReply(text, reply) != CommandResult::Success)
        return 0;
    for (const char* key : {"commandResult", "credential", "seed", "accessToken", "tandrilVersion", "neridVersion"}) {
        if (const auto value = ReadReplyString(reply, key))
            ParseLeadingNumber(*value);
    }
    for (const char* key : {"seedId", "handle", "status", "errcode", "endcode", "num"})
        ReadReplyInt(reply, key);
    ReadReplyBool(reply, "enable");
    int32_t appState = 0;
    std::u16string appVersion;
    ReadApplicationListReply(reply, appState, appVersion);
    return 0;
}
