/*
 * Drives one device's installer service over HTTP. Each command is built as a JSON request,
 * written as compact text, posted to the device's installer URL, and its reply is parsed and
 * judged by its "commandResult" member. Commands that need authority first log in through three
 * round trips (credential, seed, token), and the caller keeps the token and reuses it while it is
 * not empty. An installation resets its per-run state, logs in, may skip the upload when the
 * application list proves the wanted version, uploads the package in base64 chunks while polling
 * the device after each one, and then enables the application if it is reported disabled.
 */
#include "protocol/OVDevice.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/CauseText.h"
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "platform/CodePage.h"
#include "platform/HttpRequest.h"
#include "platform/PackagePath.h"
#include "platform/Sleep.h"
#include "protocol/CommandDocument.h"
#include "protocol/Encrypt.h"
#include "protocol/PackageFile.h"

namespace {

// The URL buffer holds 127 characters and the NUL.
constexpr std::size_t MAX_URL_CHARS = 127;

// The code-page conversions of the command texts. Text that is plain ASCII
// (as nearly every command and reply is) reads the same in every ANSI code
// page and is widened or narrowed directly; like the conversions, it ends
// at the first NUL.
template <class From, class To>
bool ConvertAscii(const From& in, To& out)
{
    // Example: "ab\0c" gives "ab". Any character from 0x80 up ends the attempt with false and
    // leaves out untouched, so the caller can fall back to the code-page conversion. A negative
    // char widens to a large unsigned value, so it counts as well.
    std::size_t length = 0;
    while (length < in.size() && in[length] != 0) {
        if (static_cast<uint32_t>(in[length]) >= 0x80)
            return false;
        ++length;
    }
    out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

// Plain ASCII without a NUL. Eight bytes at a time: the install bodies are
// 40 KiB each.
bool IsAscii(const std::string& text)
{
    constexpr uint64_t kLow = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char* p = text.data();
    std::size_t left = text.size();
    uint64_t bad = 0;
    // For each word, the high bit of a byte lands in bad when that byte is 0x80 or more, or when
    // it is zero. For a zero byte, 0x00 - 0x01 borrows to 0xFF, and ~0x00 keeps its high bit. For
    // 'A' (0x41), 0x40 & 0xBE is 0, so nothing is set. Bits are only gathered, so one scan covers
    // the whole text.
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // A high bit set, or a zero byte.
        bad |= (word | ((word - kLow) & ~word)) & kHigh;
    }
    // The last one to seven bytes are checked one at a time, under the same rule.
    for (; left > 0; ++p, --left)
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == 0)
            return false;
    return bad == 0;
}

bool NarrowToWide(const std::string& in, std::u16string& out)
{
    // The direct copy is tried first. Only text with a byte from 0x80 up goes through the
    // code-page conversion.
    return ConvertAscii(in, out) || AstringToWstring(in, out);
}

bool WideToNarrow(const std::u16string& in, std::string& out)
{
    return ConvertAscii(in, out) || WstringToAstring(in, out);
}

// A "commandParam" list holding the given parameter objects in order.
Json::Value ParamList(std::initializer_list<Json::Value> items)
{
    Json::Value params(Json::arrayValue);
    for (const Json::Value& item : items)
        params.append(item);
    return params;
}

// The parameters of one install request: the control object and the chunk.
Json::Value InstallParams(int32_t handle, bool endflg, const char* data)
{
    // The writer orders members by key, so once SendWithToken adds the token, the control object
    // reads accessToken, endflg, handle. SendInstall writes that same order by hand.
    Json::Value control(Json::objectValue);
    control["endflg"] = endflg;
    control["handle"] = handle;
    Json::Value chunk(Json::objectValue);
    chunk["data"] = data;
    return ParamList({control, chunk});
}

// The step lines of every request: an upload makes thousands of requests,
// so a line is formatted only when it will be written.
void TraceStep(const char16_t* line)
{
    if (IsLogOutputOn())
        WriteLog(line);
}

}  // namespace

OVDevice::OVDevice(const std::u16string& address) : m_strAddress(address)
{
    // The address is put in as given. Example: a 120-character address makes 7 + 120 + 14 = 141
    // characters, which is cut to 127, so the tail of "/orb/installer" is lost.
    m_strUrl = u"http://" + address + u"/orb/installer";
    if (m_strUrl.size() > MAX_URL_CHARS)
        m_strUrl.resize(MAX_URL_CHARS);
}

void OVDevice::SetCredentials(const DeviceCredentials& credentials)
{
    m_credentials = credentials;
    // From here on, QueryAppStatus also reads the application list; before this, it asks only
    // echo.
    m_bHasCredentials = 1;
}

CommandResult OVDevice::HttpPost(const std::u16string& url, const std::u16string& body, std::u16string& responseText)
{
    // The wide body goes out as UTF-8, and the reply comes back as wide text.
    return PostUtf8(url, RequestBodyUtf8(body), responseText);
}

CommandResult OVDevice::PostUtf8(const std::u16string& url, std::string body, std::u16string& responseText)
{
    return Post(url, std::move(body), &responseText, nullptr);
}

CommandResult OVDevice::Post(const std::u16string& url, std::string body, std::u16string* wideText,
                             std::string* narrowText)
{
    // Every early return below reports HttpFailure, whether the request could not be opened, could
    // not be sent, or its status or text could not be read.
    CommandResult result = CommandResult::HttpFailure;
    // Each post starts with no cause, so m_lastCause describes only the latest request.
    m_lastCause = FailureCause {};

    HttpRequest request;
    const bool opened = request.Open(u"POST", url);
    TraceStep(u"OVDevice::HttpPost():WinHttpRequest Open \n");
    if (!opened) {
        WriteLog(u"OVDevice::HttpPost(): Open failed: %s\n", Utf8ToUtf16(request.ErrorText()));
        return result;
    }

    const bool sent = request.SendUtf8(std::move(body));
    TraceStep(u"OVDevice::HttpPost(): Send Request.\n");
    if (!sent) {
        WriteLog(u"OVDevice::HttpPost(): Send failed on %s: %s\n", m_strAddress, Utf8ToUtf16(request.ErrorText()));
        m_lastCause = request.Cause();
        return result;
    }
    // Set once any request has been sent. StartInstallation clears it, so after a run it tells
    // whether any request got through.
    m_bServiceAnswered = true;

    long status = 0;
    const bool gotStatus = request.GetStatus(status);
    TraceStep(u"OVDevice::HttpPost(): Get Status.\n");

    // Decoding the headers costs a converter per reply: only for a line
    // that is written.
    std::u16string headers;
    if (IsLogOutputOn() && request.GetAllResponseHeaders(headers))
        WriteLog(u"OVDevice::HttpPost():Respose Header %s:\n%s\n", m_strAddress, headers);
    if (!gotStatus)
        return result;
    // The reply still counts by its text; a status other than 2xx is only
    // remembered, as the likely reason when that text is of no use.
    if (status < 200 || status > 299)
        m_lastCause = FailureCause::Of(FailureKind::HttpStatus, status);

    // A plain ASCII reply (nearly every one) is kept as it came when the
    // caller reads it as narrow text: no wide copy and back.
    std::u16string text;
    // When the caller wants narrow text and the reply is plain ASCII, the reply lands in
    // *narrowText directly. Otherwise it is read as wide text.
    const bool ascii = narrowText && request.GetResponseAscii(*narrowText);
    const bool gotText = ascii || request.GetResponseText(text);
    TraceStep(u"OVDevice::HttpPost(): Response text.\n");
    if (!gotText)
        return result;

    // Masking costs a pass over the whole reply: only for a line that is written.
    if (IsLogOutputOn()) {
        // The log line needs wide text, so an ASCII reply is widened only here.
        if (ascii)
            text.assign(narrowText->begin(), narrowText->end());
        WriteLog(u"OVDevice::HttpPost():Respose TEXT %s:\n%s\n", m_strAddress, MaskSecretValues(text));
    }
    if (ascii)
        return CommandResult::Success;
    // A wide caller gets the text as it came. A narrow caller gets it through the code page, and a
    // reply that cannot be converted gives Failure rather than HttpFailure.
    if (wideText) {
        *wideText = std::move(text);
    } else if (narrowText) {
        // The code page's reading of the reply, as every reply is read.
        if (!WideToNarrow(text, *narrowText))
            return CommandResult::Failure;
    }
    result = CommandResult::Success;
    return result;
}

CommandResult OVDevice::SendCommand(const Json::Value& request, Json::Value& reply)
{
    return SendCommandText(WriteCompactJson(request), reply);
}

// Takes the request as 8-bit text. Plain ASCII is posted as it stands; other text is read through
// the code page, widened and posted as UTF-8. The reply is always asked for as narrow text and
// parsed by ReadNarrowReply.
CommandResult OVDevice::SendCommandText(std::string text, Json::Value& reply)
{
    std::string response;
    CommandResult posted;
    if (IsAscii(text)) {
        // The same in every code page and in UTF-8: no round trip through
        // wide text for the (large) install bodies.
        posted = Post(m_strUrl, std::move(text), nullptr, &response);
    } else {
        std::u16string wideText;
        if (!NarrowToWide(text, wideText))
            return CommandResult::Failure;
        posted = Post(m_strUrl, RequestBodyUtf8(wideText), nullptr, &response);
    }
    // A transport failure passes through as it is, and reply keeps whatever it held before the
    // call.
    if (posted != CommandResult::Success)
        return posted;
    return ReadNarrowReply(response, reply);
}

CommandResult ReadCommandReply(const std::u16string& responseText, Json::Value& reply)
{
    std::string narrowResponse;
    if (!WideToNarrow(responseText, narrowResponse))
        return CommandResult::Failure;
    return ReadNarrowReply(narrowResponse, reply);
}

CommandResult ReadNarrowReply(const std::string& narrowResponse, Json::Value& reply)
{
    if (!ParseJsonText(narrowResponse, reply)) {
        // Nothing of a text that is not JSON counts, not even a part that
        // parsed before the fault.
        reply = Json::Value();
        return CommandResult::Failure;
    }
    return CommandResult::Success;
}

// Three layers. A transport or parse failure comes back unchanged. A parsed reply whose
// commandResult is not "success" becomes the caller's refused code, such as MissingField for echo,
// LoginFailed for the log-in steps, and Failure for the token commands.
CommandResult OVDevice::CommandOutcome(CommandResult sent, const Json::Value& reply, CommandResult refused)
{
    if (sent != CommandResult::Success)
        return sent;
    return CheckCommandResult(reply) ? CommandResult::Success : refused;
}

bool OVDevice::CheckCommandResult(const Json::Value& reply)
{
    const std::optional<std::string> result = ReadReplyString(reply, "commandResult");
    // Only the exact, case-sensitive text "success" counts. A missing or non-string commandResult,
    // or a reply of another shape, is a refusal.
    return result && *result == "success";
}

CommandResult OVDevice::Nerid_echo(Json::Value& reply)
{
    // Needs no log-in, so it works before any credentials are set.
    return CommandOutcome(SendCommand(MakeCommandRequest("echo", ParamList({Json::Value()})), reply), reply,
                          CommandResult::MissingField);
}

// Log-in: getAuthCredential, getAccessTokenSeed and getAccessToken.
namespace {

constexpr std::size_t HOST_NAME_BUFFER = 260;
constexpr std::size_t HEX_DIGEST_BUFFER = 65;

}  // namespace

std::string GetLocalHostName()
{
    // The buffer is zeroed and is one byte longer than gethostname is told, so the name stays
    // terminated even if gethostname cuts it without a NUL. On failure, the hostId sent is empty.
    char name[HOST_NAME_BUFFER + 1] = {};
    if (gethostname(name, HOST_NAME_BUFFER) != 0)
        return std::string();
    return std::string(name);
}

CommandResult OVDevice::Nerid_getAuthCredential(Json::Value& reply)
{
    std::string adminId;
    std::string adminPin;
    std::string remotePin;
    // The credentials go out in the code page's 8-bit form. If any of them cannot be converted,
    // the log-in stops before anything is sent.
    if (!WstringToAstring(m_credentials.adminId, adminId) || !WstringToAstring(m_credentials.adminPin, adminPin) ||
        !WstringToAstring(m_credentials.remotePin, remotePin))
        return CommandResult::Failure;

    Json::Value host(Json::objectValue);
    host["hostId"] = GetLocalHostName();
    host["service"] = "TandrilInstall";

    Json::Value authInfo(Json::objectValue);
    // For an empty remote PIN, RP is left out entirely rather than sent empty.
    if (!remotePin.empty())
        authInfo["RP"] = remotePin;
    authInfo["id"] = adminId;
    char passHash[HEX_DIGEST_BUFFER] = {};
    // The PIN is sent as the hex SHA-256 of its 8-bit form. GetSHA256EncryptedPSWA refuses empty
    // text, so an empty PIN, like any failed digest, goes as "pass" with the PIN text instead.
    if (GetSHA256EncryptedPSWA(adminPin.c_str(), adminPin.size(), passHash)) {
        authInfo["passHash"] = passHash;
    } else {
        WriteLog(u"OVDevice::Nerid_getAuthCredential(): GetSHA256EncryptedPSWA failed\n");
        authInfo["pass"] = adminPin;
    }
    Json::Value auth(Json::objectValue);
    auth["authInfo"] = authInfo;

    // A refusal here is LoginFailed.
    return CommandOutcome(SendCommand(MakeCommandRequest("getAuthCredential", ParamList({host, auth})), reply), reply,
                          CommandResult::LoginFailed);
}

CommandResult OVDevice::Nerid_getAccessTokenSeed(Json::Value& reply)
{
    Json::Value host(Json::objectValue);
    host["hostId"] = GetLocalHostName();
    return CommandOutcome(SendCommand(MakeCommandRequest("getAccessTokenSeed", ParamList({host})), reply), reply,
                          CommandResult::LoginFailed);
}

CommandResult OVDevice::Nerid_getAccessToken(Json::Value& reply)
{
    Json::Value credentialReply;
    // Each call logs in from scratch with three requests in a fixed order: credential, then seed,
    // then token, because the key needs both the credential and the seed.
    CommandResult rc = Nerid_getAuthCredential(credentialReply);
    if (rc != CommandResult::Success)
        return rc;
    const std::optional<std::string> credential = ReadReplyString(credentialReply, "credential");
    if (!credential || credential->empty())
        return CommandResult::LoginFailed;

    Json::Value seedReply;
    rc = Nerid_getAccessTokenSeed(seedReply);
    if (rc != CommandResult::Success)
        return rc;
    // seedId must be an integer and seed a non-empty string; anything else is a failed log-in.
    const std::optional<int32_t> seedId = ReadReplyInt(seedReply, "seedId");
    const std::optional<std::string> seed = ReadReplyString(seedReply, "seed");
    if (!seedId || !seed || seed->empty())
        return CommandResult::LoginFailed;

    // The key answers the seed: digest of the seed followed by the credential.
    const std::string keySource = *seed + *credential;
    // Example: seed "s1" and credential "c9" give the digest of "s1c9", written as 64 lower-case
    // hex digits.
    char key[HEX_DIGEST_BUFFER] = {};
    if (!GetSHA256EncryptedPSWA(keySource.c_str(), keySource.size(), key))
        return CommandResult::LoginFailed;

    // seedId goes back as the number the device gave, pairing the key with its seed.
    Json::Value param(Json::objectValue);
    param["hostId"] = GetLocalHostName();
    param["seedId"] = *seedId;
    param["key"] = key;
    return CommandOutcome(SendCommand(MakeCommandRequest("getAccessToken", ParamList({param})), reply), reply,
                          CommandResult::LoginFailed);
}

// token is left holding whatever accessToken held. An empty token comes back as LoginFailed with
// token still empty, so the next SendWithToken logs in again.
CommandResult OVDevice::AcquireAccessToken(std::string& token)
{
    Json::Value reply;
    const CommandResult rc = Nerid_getAccessToken(reply);
    if (rc != CommandResult::Success)
        return rc;
    const std::optional<std::string> accessToken = ReadReplyString(reply, "accessToken");
    if (!accessToken)
        return CommandResult::LoginFailed;
    token = *accessToken;
    return token.empty() ? CommandResult::LoginFailed : CommandResult::Success;
}

// Application list, application state and enabling.
CommandResult OVDevice::SendWithToken(const char* commandName, std::string& token, Json::Value params,
                                      Json::Value& reply, const char* dataText, std::size_t dataLength)
{
    // An empty token means not logged in. The log-in runs here once, and the token, passed by
    // reference, is reused by the caller's later calls.
    if (token.empty()) {
        const CommandResult rc = AcquireAccessToken(token);
        if (rc != CommandResult::Success)
            return rc;
    }
    // params must hold at least one object. The token is added to the first one, and the writer
    // sorts it among that object's other members.
    params[0]["accessToken"] = token;
    std::string text = WriteCompactJson(MakeCommandRequest(commandName, std::move(params)));
    if (dataText) {
        // {"data":""} is the last parameter object: only "}]}]}\n" follows
        // it, so its last occurrence is the one.
        static constexpr char kEmptyData[] = "{\"data\":\"\"}";
        const std::size_t at = text.rfind(kEmptyData);
        if (at == std::string::npos)
            return CommandResult::Failure;
        // sizeof kEmptyData is 12 (11 characters and the NUL), so insertAt is at + 9, the index of
        // the closing quote in {"data":""}. The data therefore lands between the two quotes.
        const std::size_t insertAt = at + sizeof kEmptyData - 3;  // before the closing quote
        std::string spliced;
        spliced.reserve(text.size() + dataLength);
        // dataText goes in as raw bytes with no JSON escaping, so it must hold only characters the
        // writer would leave alone, as base64 text does.
        spliced.append(text, 0, insertAt).append(dataText, dataLength).append(text, insertAt, std::string::npos);
        text = std::move(spliced);
    }
    // Any refusal of a token command is plain Failure.
    return CommandOutcome(SendCommandText(std::move(text), reply), reply, CommandResult::Failure);
}

CommandResult OVDevice::Nerid_getApplicationList(std::string& token, Json::Value& reply)
{
    // The list takes one empty parameter object, which receives the token.
    return SendWithToken("getApplicationList", token, ParamList({Json::Value(Json::objectValue)}), reply);
}

CommandResult OVDevice::Nerid_enableApp(std::string& token, Json::Value& reply)
{
    Json::Value param(Json::objectValue);
    // OV_APP_NUMBER is the same number that ReadApplicationListReply looks for.
    param["appNo"] = OV_APP_NUMBER;
    return SendWithToken("enableApp", token, ParamList({param}), reply);
}

CommandResult OVDevice::QueryVersions()
{
    Json::Value reply;
    const CommandResult rc = Nerid_echo(reply);
    if (rc != CommandResult::Success)
        return rc;
    // The fields are read in this order and stored as they are found. A reply that lacks
    // neridVersion therefore leaves the new tandril values next to the old nerid ones.
    const std::optional<std::string> tandril = ReadReplyString(reply, "tandrilVersion");
    if (!tandril)
        return CommandResult::MissingField;
    m_status.tandrilVersion = ParseLeadingNumber(*tandril);
    m_status.tandrilVersionText = *tandril;
    const std::optional<std::string> nerid = ReadReplyString(reply, "neridVersion");
    if (!nerid)
        return CommandResult::MissingField;
    m_status.neridVersion = ParseLeadingNumber(*nerid);
    m_status.neridVersionText = *nerid;
    return CommandResult::Success;
}

AppStatusReply OVDevice::QueryAppStatus()
{
    AppStatusReply answer;
    answer.result = QueryVersions();
    // Without credentials, only the versions are asked. The list needs a token, which is got fresh
    // here and dropped afterwards.
    if (answer.result == CommandResult::Success && m_bHasCredentials != 0) {
        std::string token;
        Json::Value reply;
        answer.result = Nerid_getApplicationList(token, reply);
        if (answer.result == CommandResult::Success) {
            // The proof is taken from the raw reply before the strict reading, so it is filled
            // even when that reading then gives MissingField.
            answer.appList = ReadAppListProof(reply);
            answer.result = ReadApplicationListReply(reply, m_status.appState, m_status.appVersion);
        }
    }
    // m_status is copied whatever the result, so a failed query returns the last values known.
    answer.status = m_status;
    return answer;
}

CommandResult ReadApplicationListReply(const Json::Value& reply, int32_t& appState, std::u16string& appVersion)
{
    // The outputs are reset first, so no return, not even MissingField, leaves values from an
    // earlier reply.
    appState = APP_STATE_NOT_INSTALLED;
    appVersion.clear();

    const Json::Value* param = ReplyParamObject(reply);
    const std::optional<int32_t> num = ReadIntField(param, "num");
    // param may be null here. ReadIntField gives no value then, so param is known to be non-null
    // past this check.
    if (!num)
        return CommandResult::MissingField;
    // No application is listed, whatever "applist" holds.
    if (*num <= 0)
        return CommandResult::Success;

    // An absent (or null) "applist" has only absent elements; one of another
    // kind cannot be indexed at all.
    const Json::Value* applist = param->find("applist", "applist" + 7);
    if (applist && !applist->isNull() && !applist->isArray())
        return CommandResult::MissingField;
    const Json::ArrayIndex count = (applist && applist->isArray()) ? applist->size() : 0;

    // Only the first num entries count. Example: num 3 with a two-entry applist reads entries 0
    // and 1 and stops; num 1 with three entries reads only entry 0.
    for (int32_t index = 0; index < *num; ++index) {
        if (static_cast<Json::ArrayIndex>(index) >= count)
            break;  // the rest are absent
        const Json::Value& entry = (*applist)[static_cast<Json::ArrayIndex>(index)];
        // A null entry is skipped. An entry of another kind, or one without an integer appNo,
        // fails the whole reading, even when the wanted application comes later.
        if (entry.isNull())
            continue;
        if (!entry.isObject())
            return CommandResult::MissingField;
        const std::optional<int32_t> appNo = ReadIntField(&entry, "appNo");
        if (!appNo)
            return CommandResult::MissingField;
        // The first entry with OV_APP_NUMBER decides; entries after it are not looked at.
        if (*appNo != OV_APP_NUMBER)
            continue;
        const std::optional<bool> enable = ReadBoolField(&entry, "enable");
        if (!enable)
            return CommandResult::MissingField;
        appState = *enable ? APP_STATE_ENABLED : APP_STATE_DISABLED;
        // appState is already set by now, so a missing or unconvertible version returns
        // MissingField with the state filled in and appVersion empty.
        const std::optional<std::string> version = ReadStringField(&entry, "version");
        if (!version)
            return CommandResult::MissingField;
        std::u16string wideVersion;
        // The version is widened through the code page.
        if (!AstringToWstring(*version, wideVersion))
            return CommandResult::MissingField;
        appVersion = wideVersion;
        break;
    }
    return CommandResult::Success;
}

// Package upload and installation.
namespace {

// A block from the tracked allocator, given back when it goes out of scope.
class TrackedBlock {
public:
    // The comment is kept so that the block is freed under the same label it was allocated with.
    TrackedBlock(const char16_t* comment, std::size_t size)
        : m_comment(comment), m_pBlock(AllocMemWithComment(comment, size))
    {
    }
    ~TrackedBlock()
    {
        // A failed allocation leaves a null block, which operator bool reports, and nothing to
        // free.
        if (m_pBlock)
            FreeMemWithComment(m_comment, m_pBlock);
    }
    TrackedBlock(const TrackedBlock&) = delete;
    TrackedBlock& operator=(const TrackedBlock&) = delete;
    explicit operator bool() const { return m_pBlock != nullptr; }
    template <class T>
    T* as() const
    {
        return static_cast<T*>(m_pBlock);
    }

private:
    const char16_t* m_comment;
    void* m_pBlock;
};

bool IsEmptyRegularFile(const std::u16string& path)
{
    // Only a regular file that stat reports with size 0 counts. A missing file, or one that cannot
    // be stat'ed, gives false.
    struct stat info {};
    return stat(PackagePathToNative(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

bool IsBase64Text(const char* text, std::size_t length)
{
    // Accepts only the base64 alphabet and '='. An empty text passes, because all_of is true on an
    // empty range.
    return std::all_of(text, text + length, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
            c == '=';
    });
}

// True when the JSON writer puts the text between quotes as it stands:
// printable ASCII without a quote or a backslash.
bool WritesAsItStands(const std::string& text)
{
    // Control characters, DEL and every byte from 0x80 up are excluded, whether char is signed
    // (negative, so below 0x20) or unsigned (above 0x7e).
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

// A number as the JSON writer writes an int.
void AppendInt(std::string& out, int32_t value)
{
    // An int32 needs at most 11 characters ("-2147483648"). to_chars adds no NUL, so exactly the
    // digits are appended; for -1 that is "-1".
    char digits[16];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

}  // namespace

bool FileExists(const char16_t* path)
{
    if (!path)
        return false;
    // A null path counts as absent.
    return PackagePathFound(PackagePathToNative(path));
}

CommandResult OVDevice::Nerid_install(Json::Value& reply, std::string& token, int32_t handle, const char* data,
                                      bool endflg)
{
    // A null data is sent as an empty chunk, which passes the base64 test. Base64 text takes the
    // direct writer; anything else goes through the JSON writer, which escapes it.
    const char* text = data ? data : "";
    const std::size_t length = std::strlen(text);
    if (IsBase64Text(text, length))
        return SendInstall(reply, token, handle, text, length, endflg);
    return SendWithToken("install", token, InstallParams(handle, endflg, text), reply);
}

CommandResult OVDevice::SendInstall(Json::Value& reply, std::string& token, int32_t handle, const char* base64,
                                    std::size_t length, bool endflg)
{
    // The log-in happens here too, because the token decides which way the text is built.
    if (token.empty()) {
        const CommandResult rc = AcquireAccessToken(token);
        if (rc != CommandResult::Success)
            return rc;
    }
    // A token that would need escapes goes through the JSON writer. The base64 chunk is spliced in
    // afterwards, so it is never copied into a Json::Value.
    if (!WritesAsItStands(token))
        return SendWithToken("install", token, InstallParams(handle, endflg, ""), reply, base64, length);
    // The writer's text, written directly: one of these goes out per 30 KiB
    // chunk, and base64 text needs no escapes in JSON.
    static constexpr char kHead[] =
        "{\"command\":[{\"commandName\":\"install\"},{\"commandParam\":[{\"accessToken\":\"";
    static constexpr char kTail[] = "\"}]}]}\n";
    std::string text;
    // The 64 covers the endflg and handle members with room to spare; the reserve only saves
    // regrowth.
    text.reserve(sizeof kHead + token.size() + 64 + length + sizeof kTail);
    text.append(kHead, sizeof kHead - 1).append(token);
    // Members follow the writer's ascending key order: accessToken, endflg, handle, and then the
    // chunk object.
    text.append(endflg ? "\",\"endflg\":true,\"handle\":" : "\",\"endflg\":false,\"handle\":");
    AppendInt(text, handle);
    text.append("},{\"data\":\"").append(base64, length).append(kTail, sizeof kTail - 1);
    return CommandOutcome(SendCommandText(std::move(text), reply), reply, CommandResult::Failure);
}

CommandResult OVDevice::Nerid_getInstallStatus(std::string& token, int32_t handle, Json::Value& reply)
{
    if (token.empty()) {
        const CommandResult rc = AcquireAccessToken(token);
        if (rc != CommandResult::Success)
            return rc;
    }
    // As in SendInstall, a token that needs escapes falls back to the JSON writer.
    if (!WritesAsItStands(token)) {
        Json::Value param(Json::objectValue);
        param["handle"] = handle;
        return SendWithToken("getInstallStatus", token, ParamList({param}), reply);
    }
    // Asked once per chunk: the writer's text, written directly.
    static constexpr char kHead[] =
        "{\"command\":[{\"commandName\":\"getInstallStatus\"},{\"commandParam\":[{\"accessToken\":\"";
    std::string text;
    text.reserve(sizeof kHead + token.size() + 32);
    // For token T and handle 5 the text is
    // {"command":[{"commandName":"getInstallStatus"},{"commandParam":[{"accessToken":"T","handle":5}]}]}
    // followed by a line feed.
    text.append(kHead, sizeof kHead - 1).append(token).append("\",\"handle\":");
    AppendInt(text, handle);
    text.append("}]}]}\n");
    return CommandOutcome(SendCommandText(std::move(text), reply), reply, CommandResult::Failure);
}

bool OVDevice::WaitBeforeRetry(int& waits)
{
    // waits counts the waits for one chunk across both SendChunk and WaitForChunk. Once it reaches
    // INSTALL_MAX_WAITS_PER_CHUNK, the chunk is given up.
    if (waits >= INSTALL_MAX_WAITS_PER_CHUNK) {
        WriteLog(u"OVDevice::InstallOV(): %s still busy after %d waits for one chunk; giving up.\n", m_strAddress,
                 waits);
        return false;
    }
    ++waits;
    // The count grows before the sleep, so the limit bounds the number of sleeps.
    SleepMilliseconds(INSTALL_RETRY_WAIT_MS);
    return true;
}

std::optional<InstallResult> OVDevice::RefusalOutcome(const char16_t* commandName, const Json::Value& reply,
                                                      CommandResult result, int& waits)
{
    // Used only for a command that did not succeed. Without an errcode, the result maps from the
    // command's own result, so a transport failure, whose reply holds nothing, stays a transport
    // failure.
    const std::optional<int32_t> errcode = ReadReplyInt(reply, "errcode");
    if (!errcode)
        return InstallResultFromCommand(result);
    switch (*errcode) {
    case 7:  // busy
        // nullopt asks the caller to repeat the same request.
        if (WaitBeforeRetry(waits))
            return std::nullopt;
        return InstallResult::Failure;
    // errcode 0 counts as success, even though commandResult was not "success".
    case 0: return InstallResult::Succeeded;
    case 8:
        WriteLog(u"OVDevice::InstallOV(): %s has no space for the package.\n", m_strAddress);
        return InstallResult::StorageFull;
    default:
        WriteLog(u"OVDevice::InstallOV(): %s refused %s, errcode %d.\n", m_strAddress, commandName, *errcode);
        return InstallResult::Failure;
    }
}

InstallResult OVDevice::SendChunk(std::string& token, int32_t& handle, const char* text, std::size_t textLength,
                                  bool endflg, int& waits)
{
    for (;;) {
        Json::Value reply;
        // handle is -1 for the first chunk. Each successful reply gives the handle that the status
        // query and the next chunk carry.
        const CommandResult rc = SendInstall(reply, token, handle, text, textLength, endflg);
        if (rc == CommandResult::Success) {
            // An install reply without an integer handle fails the chunk, because there is no
            // handle for later requests to carry.
            const std::optional<int32_t> newHandle = ReadReplyInt(reply, "handle");
            if (!newHandle)
                return InstallResult::Failure;
            handle = *newHandle;
            return InstallResult::Succeeded;
        }
        // The same chunk again while the device is busy.
        const std::optional<InstallResult> outcome = RefusalOutcome(u"install", reply, rc, waits);
        if (outcome)
            return *outcome;
    }
}

InstallResult OVDevice::WaitForChunk(std::string& token, int32_t handle, int& waits)
{
    for (;;) {
        Json::Value reply;
        // Polls the same handle until the device reports the chunk done or stopped.
        const CommandResult rc = Nerid_getInstallStatus(token, handle, reply);
        if (rc != CommandResult::Success) {
            // A refused status query may also be busy, and then it is retried after a wait, or
            // carry errcode 0, and then it counts as done.
            const std::optional<InstallResult> outcome = RefusalOutcome(u"getInstallStatus", reply, rc, waits);
            if (outcome)
                return *outcome;
            continue;
        }
        const std::optional<int32_t> status = ReadReplyInt(reply, "status");
        if (!status)
            return InstallResult::Failure;
        if (*status == 2) {  // still working on the chunk
            if (!WaitBeforeRetry(waits))
                return InstallResult::Failure;
            continue;
        }
        // Any status other than 1 or 2 counts as the chunk done.
        if (*status != 1)
            return InstallResult::Succeeded;
        const std::optional<int32_t> endcode = ReadReplyInt(reply, "endcode");
        WriteLog(u"OVDevice::InstallOV(): %s stopped the installation, endcode %d.\n", m_strAddress,
                 endcode ? *endcode : -1);
        if (!endcode)
            return InstallResult::Failure;
        // Set after the last post, which would otherwise clear it, so the end code survives as the
        // cause.
        m_lastCause = FailureCause::Of(FailureKind::DeviceEndCode, *endcode);
        // End codes 2, 3 and 4 map to their own results; any other code is a plain failure.
        switch (*endcode) {
        case 2: return InstallResult::StorageFull;
        case 3: return InstallResult::NoSpace;
        case 4: return InstallResult::FormatUnsupported;
        default: return InstallResult::Failure;
        }
    }
}

InstallResult OVDevice::UploadPackage(const std::u16string& path, std::string& token, const FileIdentity* expected)
{
    PackageFile file;
    if (!file.Open(path)) {
        WriteLog(u"OVDevice::InstallOV(): cannot open the package %s.\n", path);
        return InstallResult::PackageError;
    }
    // Every chunk is read from the package as it was hashed: a rewrite in
    // place (same size or not) moves its change time.
    FileIdentity sent;
    // expected, when given, must match the package's identity exactly; a package that differs from
    // it is not sent at all.
    if (!file.Identity(sent) || (expected && sent != *expected)) {
        WriteLog(u"OVDevice::InstallOV(): the package %s changed before the upload.\n", path);
        return InstallResult::PackageError;
    }
    // Both blocks are freed when the function returns, on every path.
    const TrackedBlock readBuf(u"OVDevice::InstallOV(): pReadBuf", INSTALL_CHUNK_BYTES);
    const TrackedBlock textBuf(u"OVDevice::InstallOV(): pBase64Buf", BASE64_TEXT_BUFFER_SIZE);
    if (!readBuf || !textBuf) {
        WriteLog(u"OVDevice::InstallOV(): no memory for the upload buffers.\n");
        return InstallResult::Failure;
    }
    unsigned char* const pReadBuf = readBuf.as<unsigned char>();
    char* const pBase64Buf = textBuf.as<char>();

    const uint64_t length = file.Size();
    if (length == 0) {
        WriteLog(u"OVDevice::InstallOV(): the package %s is empty.\n", path);
        return InstallResult::PackageError;
    }
    // Rounds up. Example: a package of two chunks and one byte makes three chunks, the last of
    // them holding one byte.
    const uint64_t chunksTotal = (length + INSTALL_CHUNK_BYTES - 1) / INSTALL_CHUNK_BYTES;
    if (m_pProgressObserver)
        m_pProgressObserver->OnUploadStarted(m_strAddress, chunksTotal);

    // The chunk with the end flag goes out only once every byte of the size
    // fixed at opening has been read: a file that shrinks meanwhile is a
    // package error, never a complete upload.
    int32_t handle = -1;
    uint64_t chunksDone = 0;
    // The loop runs on the read position against the size fixed at opening.
    while (file.Position() < length) {
        std::size_t chunkBytes = 0;
        // A zero-byte read before that size means the file ended early. That, a failed read or a
        // changed identity each end the upload.
        if (!file.Read(pReadBuf, INSTALL_CHUNK_BYTES, chunkBytes) || chunkBytes == 0 || !file.Unchanged(sent)) {
            WriteLog(u"OVDevice::InstallOV(): cannot read the package %s, or it changed during the upload.\n", path);
            // A read that fails because the file shrank is a change too.
            if (!file.Unchanged(sent))
                m_lastCause = FailureCause::Of(FailureKind::PackageChanged);
            return InstallResult::PackageError;
        }
        // A short last chunk leaves no bytes of the one before behind it.
        std::memset(pReadBuf + chunkBytes, 0, INSTALL_CHUNK_BYTES - chunkBytes);
        // Base64Encode clears the whole text buffer first.
        const int textLength = Base64Encode(pReadBuf, static_cast<unsigned>(chunkBytes), pBase64Buf);
        if (textLength < 0)
            return InstallResult::PackageError;
        // The end flag goes only with the chunk that reaches the size.
        const bool endflg = file.Position() == length;

        // Each chunk gets a fresh wait budget.
        int waits = 0;
        InstallResult rc = SendChunk(token, handle, pBase64Buf, static_cast<std::size_t>(textLength), endflg, waits);
        if (rc != InstallResult::Succeeded)
            return rc;
        // The next chunk goes out only after the device has finished this one.
        rc = WaitForChunk(token, handle, waits);
        if (rc != InstallResult::Succeeded)
            return rc;
        ++chunksDone;
        if (m_pProgressObserver)
            m_pProgressObserver->OnChunkDone(m_strAddress, chunksDone, chunksTotal);
    }
    // A last check after the final chunk, so a change after the last read still fails the upload.
    if (!file.Unchanged(sent)) {
        WriteLog(u"OVDevice::InstallOV(): the package %s changed during the upload.\n", path);
        m_lastCause = FailureCause::Of(FailureKind::PackageChanged);
        return InstallResult::PackageError;
    }
    return InstallResult::Succeeded;
}

OVDevice::VersionCheck OVDevice::CheckUpToDate(std::string& token, InstallResult& failure)
{
    Json::Value reply;
    const CommandResult listed = Nerid_getApplicationList(token, reply);
    // Only a lost connection or a failed log-in stops the installation. Any other failure to read
    // the list falls back to installing.
    if (listed == CommandResult::HttpFailure || listed == CommandResult::LoginFailed) {
        failure = InstallResultFromCommand(listed);
        return VersionCheck::Failed;
    }
    if (listed != CommandResult::Success) {
        WriteLog(u"OVDevice::InstallOV(): %s: the application list could not be read; installing.\n", m_strAddress);
        return VersionCheck::NotUpToDate;
    }
    // The state enableApp acts on comes from the lenient reading; sending
    // nothing needs the strict one.
    const bool readable =
        ReadApplicationListReply(reply, m_status.appState, m_status.appVersion) == CommandResult::Success;
    // m_versionBefore is recorded only when the strict reading succeeds; otherwise it stays unset
    // from StartInstallation.
    if (readable)
        m_versionBefore = m_status.appVersion;
    // Without a target version there is nothing to prove, so the package is sent.
    if (m_strUpToDateVersion.empty())
        return VersionCheck::NotUpToDate;
    const AppListProof proof = ReadAppListProof(reply);
    if (!proof.Trusted()) {
        // The doubt is kept in m_upToDateDoubt until StartInstallation clears it for the next run.
        m_upToDateDoubt = proof.Doubt();
        if (readable)
            WriteLog(u"OVDevice::InstallOV(): %s: %s; installing.\n", m_strAddress,
                     CauseText(m_upToDateDoubt, Language::English));
        else
            WriteLog(u"OVDevice::InstallOV(): %s: the application list could not be read; installing.\n", m_strAddress);
        return VersionCheck::NotUpToDate;
    }
    // Skipping the upload needs both a trusted list and proof of the target version; anything less
    // installs.
    if (!ProvesVersion(proof, m_strUpToDateVersion))
        return VersionCheck::NotUpToDate;
    WriteLog(u"OVDevice::InstallOV(): %s already runs version %s, enabled; nothing sent.\n", m_strAddress,
             m_strUpToDateVersion);
    return VersionCheck::UpToDate;
}

void OVDevice::StartInstallation()
{
    // Clears each result of a previous run. CheckInstall and InstallOV call this before their
    // first request.
    m_lastCause = FailureCause {};
    m_bServiceAnswered = false;
    m_bWasUpToDate = false;
    m_versionBefore.reset();
    m_upToDateDoubt = FailureCause {};
}

InstallResult OVDevice::PrepareUpload(std::string& token, bool readList)
{
    // The log-in comes first even when nothing will be uploaded, so a failed log-in is reported as
    // such.
    const CommandResult loggedIn = AcquireAccessToken(token);
    if (loggedIn != CommandResult::Success)
        return InstallResultFromCommand(loggedIn);
    // With no target version and no list asked for, the list is not read at all.
    if (m_strUpToDateVersion.empty() && !readList)
        return InstallResult::Succeeded;
    InstallResult failure = InstallResult::Succeeded;
    switch (CheckUpToDate(token, failure)) {
    case VersionCheck::UpToDate: m_bWasUpToDate = true; break;
    // Only a lost connection or a failed log-in during the check stops here, with failure set by
    // CheckUpToDate.
    case VersionCheck::Failed: return failure;
    case VersionCheck::NotUpToDate: break;
    }
    return InstallResult::Succeeded;
}

InstallResult OVDevice::CheckInstall()
{
    // Runs only the log-in and the up-to-date check, always reading the list, and uploads nothing.
    // The findings are left in m_bWasUpToDate, m_versionBefore and m_status.
    StartInstallation();
    std::string token;
    return PrepareUpload(token, true);
}

InstallResult OVDevice::InstallOV(const char16_t* path, const FileIdentity* expected)
{
    StartInstallation();
    // A missing path fails before any request, so m_bServiceAnswered stays false.
    if (!path || !FileExists(path))
        return InstallResult::PackageError;
    const std::u16string strPath(path);
    // An empty package would "install" nothing: refuse it before anything
    // is sent to the device.
    if (IsEmptyRegularFile(strPath)) {
        WriteLog(u"OVDevice::InstallOV(): the package %s is empty.\n", strPath);
        return InstallResult::PackageError;
    }

    std::string token;
    const InstallResult prepared = PrepareUpload(token, false);
    // When the device is already up to date, the upload is skipped and the result is Succeeded.
    if (prepared != InstallResult::Succeeded || m_bWasUpToDate)
        return prepared;

    const InstallResult uploaded = UploadPackage(strPath, token, expected);
    if (uploaded != InstallResult::Succeeded)
        return uploaded;

    // QueryAppStatus asks echo and the list again, with its own token. Only the appState it
    // returns decides whether enableApp is sent; after a failed query, that is whatever m_status
    // last held.
    if (QueryAppStatus().status.appState == APP_STATE_DISABLED) {
        token.clear();  // enabling logs in afresh
        Json::Value reply;
        // The installation's result is then the enableApp result.
        return InstallResultFromCommand(Nerid_enableApp(token, reply));
    }
    return InstallResult::Succeeded;
}
