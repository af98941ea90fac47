// Application list, application state and enabling.
#include "foundation/Encoding.h"
#include "protocol/CommandDocument.h"
#include "protocol/OVDevice.h"

// Logs in only when token is empty, so a caller that keeps its token logs in once. A log-in
// failure's result is returned unchanged and the token stays empty. Callers must put an object at
// params[0], which gets the token. The result is 0 when the device accepts the command, and -1
// when it refuses or when the data marker is not found. Otherwise it is the send's own result.
int OVDevice::SendWithToken(const char* commandName, std::string& token, Json::Value params, Json::Value& reply,
                            const char* dataText, std::size_t dataLength)
{
    if (token.empty()) {
        const int rc = AcquireAccessToken(token);
        if (rc != 0) return rc;
    }
    params[0]["accessToken"] = token;
    std::string text = WriteCompactJson(MakeCommandRequest(commandName, std::move(params)));
    if (dataText) {
        // {"data":""} is the last parameter object: only "}]}]}\n" follows
        // it, so its last occurrence is the one.
        static constexpr char kEmptyData[] = "{\"data\":\"\"}";
        const std::size_t at = text.rfind(kEmptyData);
        if (at == std::string::npos) return -1;
        // kEmptyData has 11 characters (sizeof 12), so at + 9 is the second of its two quotes. For
        // text ending {"data":""}]}]}, inserting QUJD there gives {"data":"QUJD"}]}]}.
        const std::size_t insertAt = at + sizeof kEmptyData - 3;  // before the closing quote
        std::string spliced;
        spliced.reserve(text.size() + dataLength);
        spliced.append(text, 0, insertAt).append(dataText, dataLength).append(text, insertAt, std::string::npos);
        text = std::move(spliced);
    }
    const int rc = SendCommandText(std::move(text), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : -1;
}

int OVDevice::Nerid_getApplicationList(std::string& token, Json::Value& reply)
{
    Json::Value params(Json::arrayValue);
    params.append(Json::Value(Json::objectValue));
    return SendWithToken("getApplicationList", token, std::move(params), reply);
}

// The application number is the only parameter besides the token, which SendWithToken adds to this
// same object.
int OVDevice::Nerid_enableApp(std::string& token, Json::Value& reply)
{
    Json::Value param(Json::objectValue);
    param["appNo"] = OV_APP_NUMBER;
    Json::Value params(Json::arrayValue);
    params.append(param);
    return SendWithToken("enableApp", token, std::move(params), reply);
}

// Reads both versions from echo and then, with credentials, the application state and version.
// Each value is stored only once its own step succeeds, so after a failure the later values keep
// what they held. The result is 2 when echo lacks a version string. The token is local, so each
// query with credentials logs in anew.
int OVDevice::QueryAppStatus()
{
    Json::Value reply;
    int rc = Nerid_echo(reply);
    if (rc != 0) return rc;

    const std::optional<std::string> tandril = ReadReplyString(reply, "tandrilVersion");
    if (!tandril) return 2;
    m_dTandrilVersion = ParseLeadingNumber(*tandril);
    const std::optional<std::string> nerid = ReadReplyString(reply, "neridVersion");
    if (!nerid) return 2;
    m_dNeridVersion = ParseLeadingNumber(*nerid);

    if (m_bHasCredentials == 0) return 0;

    std::string token;
    // Cleared so that nothing from the echo reply is read as part of the list reply.
    reply = Json::Value();
    rc = Nerid_getApplicationList(token, reply);
    if (rc != 0) return rc;

    return ReadApplicationListReply(reply, m_nAppState, m_strAppVersion);
}

// The first listed entry whose appNo is OV_APP_NUMBER decides. When no entry matches, or num is 0
// or less, the result is 0 with NOT_INSTALLED and an empty version.
int ReadApplicationListReply(const Json::Value& reply, int32_t& appState, std::u16string& appVersion)
{
    appState = APP_STATE_NOT_INSTALLED;
    appVersion.clear();

    const Json::Value* param = ReplyParamObject(reply);
    const std::optional<int32_t> num = ReadIntField(param, "num");
    if (!num) return 2;
    // No application is listed, whatever "applist" holds.
    if (*num <= 0) return 0;

    // An absent (or null) "applist" has only absent elements; one of another
    // kind cannot be indexed at all.
    const Json::Value* applist = param->find("applist", "applist" + 7);
    if (applist && !applist->isNull() && !applist->isArray()) return 2;
    const Json::ArrayIndex count = (applist && applist->isArray()) ? applist->size() : 0;

    // Only min(num, applist size) entries are examined: num 3 with two entries looks at two. A
    // null entry is skipped, and any other non-object gives 2.
    for (int32_t index = 0; index < *num; ++index) {
        if (static_cast<Json::ArrayIndex>(index) >= count) break;  // the rest are absent
        const Json::Value& entry = (*applist)[static_cast<Json::ArrayIndex>(index)];
        if (entry.isNull()) continue;
        if (!entry.isObject()) return 2;
        const std::optional<int32_t> appNo = ReadIntField(&entry, "appNo");
        if (!appNo) return 2;
        if (*appNo != OV_APP_NUMBER) continue;
        const std::optional<bool> enable = ReadBoolField(&entry, "enable");
        if (!enable) return 2;
        // Set before the version is read, so a 2 from a missing or unconvertible version still
        // leaves ENABLED or DISABLED in appState.
        appState = *enable ? APP_STATE_ENABLED : APP_STATE_DISABLED;
        const std::optional<std::string> version = ReadStringField(&entry, "version");
        if (!version) return 2;
        std::u16string wideVersion;
        if (!AstringToWstring(*version, wideVersion)) return 2;
        appVersion = wideVersion;
        break;
    }
    return 0;
}
