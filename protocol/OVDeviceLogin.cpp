// Log-in: getAuthCredential, getAccessTokenSeed and getAccessToken.
#include <unistd.h>

#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "protocol/CommandDocument.h"
#include "protocol/Encrypt.h"
#include "protocol/OVDevice.h"

namespace {

constexpr std::size_t HOST_NAME_BUFFER = 260;
constexpr std::size_t HEX_DIGEST_BUFFER = 65;

}  // namespace

std::string GetLocalHostName()
{
    // The extra zeroed byte past the length given to gethostname keeps the name null-terminated
    // even when a long host name is cut short; on failure the empty string becomes the hostId that
    // callers send.
    char name[HOST_NAME_BUFFER + 1] = {};
    if (gethostname(name, HOST_NAME_BUFFER) != 0) return std::string();
    return std::string(name);
}

int OVDevice::Nerid_getAuthCredential(Json::Value& reply)
{
    std::string adminId;
    std::string adminPin;
    std::string remotePin;
    // Any failed conversion returns -1, which keeps a local error apart from 1, the value used
    // below when the device answers but refuses.
    if (!WstringToAstring(m_credentials.adminId, adminId) || !WstringToAstring(m_credentials.adminPin, adminPin) ||
        !WstringToAstring(m_credentials.remotePin, remotePin))
        return -1;

    Json::Value host(Json::objectValue);
    host["hostId"] = GetLocalHostName();
    host["service"] = "TandrilInstall";

    Json::Value authInfo(Json::objectValue);
    // "RP" goes into the request only when a remote PIN was given; "id" always does.
    if (!remotePin.empty()) authInfo["RP"] = remotePin;
    authInfo["id"] = adminId;
    char passHash[HEX_DIGEST_BUFFER] = {};
    if (GetSHA256EncryptedPSWA(adminPin.c_str(), adminPin.size(), passHash)) {
        authInfo["passHash"] = passHash;
    } else {
        WriteLog(u"OVDevice::Nerid_getAuthCredential(): GetSHA256EncryptedPSWA failed\n");
        authInfo["pass"] = adminPin;
    }
    Json::Value auth(Json::objectValue);
    auth["authInfo"] = authInfo;

    // The command's parameters are positional: the host object first, then the object that wraps
    // authInfo.
    Json::Value params(Json::arrayValue);
    params.append(host);
    params.append(auth);
    // A nonzero transport code is passed up unchanged; a delivered reply gives 0 if
    // CheckCommandResult accepts it and 1 if not.
    const int rc = SendCommand(MakeCommandRequest("getAuthCredential", params), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : 1;
}

int OVDevice::Nerid_getAccessTokenSeed(Json::Value& reply)
{
    Json::Value host(Json::objectValue);
    host["hostId"] = GetLocalHostName();
    Json::Value params(Json::arrayValue);
    params.append(host);
    const int rc = SendCommand(MakeCommandRequest("getAccessTokenSeed", params), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : 1;
}

// The log-in is three steps in a fixed order: a credential, then a seed, then a key built from
// both. Any nonzero code stops the chain and is returned as is.
int OVDevice::Nerid_getAccessToken(Json::Value& reply)
{
    Json::Value credentialReply;
    int rc = Nerid_getAuthCredential(credentialReply);
    if (rc != 0) return rc;
    const std::optional<std::string> credential = ReadReplyString(credentialReply, "credential");
    if (!credential || credential->empty()) return 1;

    Json::Value seedReply;
    rc = Nerid_getAccessTokenSeed(seedReply);
    if (rc != 0) return rc;
    // The seedId is sent back with the key, so the device can tell which issued seed the key
    // answers.
    const std::optional<int32_t> seedId = ReadReplyInt(seedReply, "seedId");
    const std::optional<std::string> seed = ReadReplyString(seedReply, "seed");
    if (!seedId || !seed || seed->empty()) return 1;

    // The key answers the seed: digest of the seed followed by the credential.
    const std::string keySource = *seed + *credential;
    char key[HEX_DIGEST_BUFFER] = {};
    // The order matters: seed "ab" and credential "cd" give the digest of "abcd", not of "cdab". A
    // failed digest returns 1 before anything is sent.
    if (!GetSHA256EncryptedPSWA(keySource.c_str(), keySource.size(), key)) return 1;

    Json::Value param(Json::objectValue);
    param["hostId"] = GetLocalHostName();
    param["seedId"] = *seedId;
    param["key"] = key;
    Json::Value params(Json::arrayValue);
    params.append(param);
    rc = SendCommand(MakeCommandRequest("getAccessToken", params), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : 1;
}

// The token is assigned only when the reply has an "accessToken" string; an empty one is still
// assigned but returns 1.
int OVDevice::AcquireAccessToken(std::string& token)
{
    Json::Value reply;
    const int rc = Nerid_getAccessToken(reply);
    if (rc != 0) return rc;
    const std::optional<std::string> accessToken = ReadReplyString(reply, "accessToken");
    if (!accessToken) return 1;
    token = *accessToken;
    return token.empty() ? 1 : 0;
}
