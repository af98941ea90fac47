/*
 * The installer command service of one simulated device. Handle parses each JSON request envelope
 * under a lock, numbers and records it, and dispatches by commandName to one member per command.
 * Fault rules from the profile are matched per command and chunk: delay rules lengthen the
 * answer's delay, transport rules either replace the answer or cut the served reply, and reply
 * rules act through PreFault before a command changes state and PostFault after. Log-in is a chain
 * of credential, one-use seed and token, which later commands check. install gathers base64 chunks
 * under one handle, and a status query after the last chunk completes the package as application
 * 56.
 */
#include "devsim/InstallerService.h"

#include <openssl/rand.h>

#include <algorithm>

#include "devsim/Codec.h"
#include "foundation/Encoding.h"

namespace devsim {
namespace {

// Error codes of this device's refusals. 0, 7 and 8 carry a meaning for
// the client (go on, busy, no space) and are only sent when scripted.
constexpr int kErrMalformed = 1;
constexpr int kErrAuthentication = 2;
constexpr int kErrUnknownCommand = 3;
constexpr int kErrToken = 4;
constexpr int kErrHandle = 5;
constexpr int kErrNoSuchApp = 6;

// Caps on what is remembered: credentials per host, outstanding seeds, and valid tokens; once one
// more is added, the oldest is dropped.
constexpr size_t kKeptCredentials = 8;
constexpr size_t kKeptSeeds = 32;
constexpr size_t kKeptTokens = 32;

// A reply with "commandResult" `result` ("success" or "failure").
Json::Value Reply(const char* result)
{
    Json::Value reply(Json::objectValue);
    reply["commandResult"] = result;
    return reply;
}

// A failure reply with one of this device's own error codes and a message; scripted refusals are
// built elsewhere and carry no errmsg.
Json::Value Refusal(int errcode, const std::string& message)
{
    Json::Value reply = Reply("failure");
    reply["errcode"] = errcode;
    reply["errmsg"] = message;
    return reply;
}

// Whether `sent` is the hex SHA-256 of `bytes`; never when the digest
// cannot be made.
bool DigestMatches(const std::string& sent, const std::string& bytes)
{
    const std::string expected = Sha256Hex(bytes);
    // The empty check keeps an empty `sent` from matching when the digest could not be made.
    return !expected.empty() && sent == expected;
}

// A number from 0 to limit-1 taken from OpenSSL random bytes; limit must be positive, as it
// divides.
int RandomBelow(int limit)
{
    unsigned int value = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return static_cast<int>(value % static_cast<unsigned int>(limit));
}

// The parameter object `index` of "commandParam" when it is an object.
const Json::Value* ParamObject(const Json::Value& params, Json::ArrayIndex index)
{
    // Null when params is not an array, is too short for `index`, or holds a non-object there;
    // e.g. [null] with index 0 gives null.
    if (!params.isArray() || params.size() <= index || !params[index].isObject())
        return nullptr;
    return &params[index];
}

// Fault actions that act on the HTTP exchange itself; Handle picks among these before the command
// runs. "delay" is in neither list and is counted only by ScriptedDelayMs.
bool IsTransportAction(const std::string& action)
{
    return action == "body" || action == "html" || action == "notJson" || action == "cutJson" || action == "truncate" ||
        action == "drop" || action == "hang";
}

// Fault actions that shape a command's JSON reply; PreFault picks among these once the command's
// own checks have passed.
bool IsReplyAction(const std::string& action)
{
    return action == "refuse" || action == "status" || action == "stop" || action == "reply";
}

// Each application as {appNo, enable, version}, in list order; used both in getApplicationList
// replies and in the recorded state.
Json::Value AppListJson(const std::vector<AppEntry>& apps)
{
    Json::Value list(Json::arrayValue);
    for (const AppEntry& app : apps) {
        Json::Value item(Json::objectValue);
        item["appNo"] = app.appNo;
        item["enable"] = app.enable;
        item["version"] = app.version;
        list.append(item);
    }
    return list;
}

// Mask what would let a reader of the log replay a log-in.
Json::Value MaskedReply(Json::Value reply)
{
    // Only non-empty strings are masked, so a reply fault that sets one of these keys to "" or to
    // another type is logged as sent.
    for (const char* key : {"credential", "seed", "accessToken"}) {
        if (reply.isMember(key) && reply[key].isString() && !reply[key].asString().empty())
            reply[key] = "***";
    }
    return reply;
}

// A request's envelope: {"command":[{"commandName":NAME},{"commandParam":[...]}]}.
// `params` points into `root` and is null when the envelope is malformed,
// `error` then saying how.
struct Envelope {
    Json::Value root;
    std::string name;
    const Json::Value* params = nullptr;
    std::string error;
};

// The checks run in order and the first failure sets `error`. `name` is filled as soon as
// commandName is known, even when commandParam is bad, so the refusal and the record still name
// the command.
void ReadEnvelope(const std::string& body, Envelope& envelope)
{
    Json::CharReaderBuilder builder;
    std::string parseErrors;
    const char* begin = body.data();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const bool parsed = reader->parse(begin, begin + body.size(), &envelope.root, &parseErrors);
    const Json::Value& root = envelope.root;
    if (!parsed) {
        envelope.error = "request is not JSON";
    } else if (!root.isObject() || !root["command"].isArray() || root["command"].size() != 2) {
        envelope.error = "\"command\" is not an array of two objects";
    } else if (!root["command"][0].isObject() || !root["command"][0]["commandName"].isString()) {
        envelope.error = "\"commandName\" is missing";
    } else if (!root["command"][1].isObject() || !root["command"][1]["commandParam"].isArray()) {
        envelope.name = root["command"][0]["commandName"].asString();
        envelope.error = "\"commandParam\" is not an array";
    } else {
        envelope.name = root["command"][0]["commandName"].asString();
        // This points into envelope.root, so the Envelope must outlive every use of params.
        envelope.params = &root["command"][1]["commandParam"];
    }
}

// The answer to a request that a transport fault keeps from being served.
void UnservedAction(const FaultRule& fault, HttpAction& action)
{
    // Only kind, status, content type and body are set here; the delay Handle already put into the
    // action stays.
    if (fault.action == "drop") {
        action.kind = HttpAction::Kind::Drop;
    } else if (fault.action == "hang") {
        action.kind = HttpAction::Kind::Hang;
    } else if (fault.action == "html") {
        // An html fault scripted with status 200 still answers 500, e.g. 200 gives a 500 page
        // while 503 gives a 503 page.
        action.httpStatus = fault.httpStatus == 200 ? 500 : fault.httpStatus;
        action.contentType = "text/html";
        action.body = "<html><head><title>" + std::to_string(action.httpStatus) +
            " Internal Server Error</title></head><body><h1>Internal Server Error</h1></body></html>\n";
    } else if (fault.action == "notJson") {
        // notJson leaves the status the action already carries.
        action.contentType = "text/plain";
        action.body = "Service temporarily unavailable\n";
    } else {  // body
        action.httpStatus = fault.httpStatus;
        action.contentType = fault.contentType;
        action.body = fault.body;
    }
}

// A transport fault that serves the request but sends only part of the answer.
void CutReply(const FaultRule& fault, HttpAction& action)
{
    // A non-negative byte count is capped at the body's size and a negative one keeps half; e.g. a
    // 41-byte body keeps 20 bytes with -1 and all 41 with 100.
    const size_t keep =
        fault.bytes >= 0 ? std::min(action.body.size(), static_cast<size_t>(fault.bytes)) : action.body.size() / 2;
    // truncate keeps the whole body and asks the frontend to stop after keepBytes; cutJson sends a
    // complete but shorter body, so the HTTP is whole and the JSON broken.
    if (fault.action == "truncate") {
        action.kind = HttpAction::Kind::Truncate;
        action.keepBytes = keep;
    } else {
        action.body.resize(keep);
    }
}

// The reply envelope: {"reply":[{"commandName":NAME},{"replyParam":[REPLY]}]}.
std::string ReplyDocument(const std::string& name, const Json::Value& reply)
{
    Json::Value doc(Json::objectValue);
    Json::Value head(Json::objectValue);
    head["commandName"] = name;
    Json::Value tail(Json::objectValue);
    // Appending to a null member makes it an array, which gives "replyParam" and "reply" their
    // array form.
    tail["replyParam"].append(reply);
    doc["reply"].append(head);
    doc["reply"].append(tail);
    return Compact(doc);
}

}  // namespace

// Per-request state handed to each command: its name, the chunk number used for fault matching,
// the record entry (a reference to Handle's local, valid only during Handle), and the reply fault
// PreFault picked for PostFault to finish.
struct InstallerService::Context {
    std::string command;
    int chunk = 0;
    Json::Value& entry;
    const FaultRule* replyFault = nullptr;
};

// The two fault counters run parallel to m_faults, one slot per rule. Seed ids start at a random
// 100 to 999 and handles at 1000 to 9999, and both then count up by one.
InstallerService::InstallerService(const DeviceProfile& profile, Recorder& recorder)
    : m_profile(profile), m_recorder(recorder), m_faults(profile.faults), m_faultSeen(profile.faults.size(), 0),
      m_faultFired(profile.faults.size(), 0), m_nextSeedId(100 + RandomBelow(900)),
      m_nextHandle(1000 + RandomBelow(9000)), m_apps(profile.applications)
{
    // Writes the starting state to the recorder before any request arrives.
    UpdateRecordState();
}

// A rule matching command and chunk (chunk 0 matches any) counts one sighting; the first `skip`
// sightings pass, then it fires up to `times` times, a negative `times` meaning without limit.
// E.g. skip 1, times 2: sighting 1 no, 2 and 3 yes, 4 no. A request that does not match uses up
// nothing.
bool InstallerService::Fires(size_t i, const std::string& command, int chunk)
{
    const FaultRule& f = m_faults[i];
    if (f.command != "*" && f.command != command)
        return false;
    if (f.chunk != 0 && f.chunk != chunk)
        return false;
    if (++m_faultSeen[i] <= f.skip)
        return false;
    if (f.times >= 0 && m_faultFired[i] >= f.times)
        return false;
    ++m_faultFired[i];
    return true;
}

// The first firing rule of the wanted kind wins, and later rules are not even counted for this
// request, as Fires is not called for them.
const FaultRule* InstallerService::PickFault(const std::string& command, int chunk, bool transport)
{
    for (size_t i = 0; i < m_faults.size(); ++i) {
        const FaultRule& f = m_faults[i];
        if (transport ? !IsTransportAction(f.action) : !IsReplyAction(f.action))
            continue;
        if (Fires(i, command, chunk))
            return &f;
    }
    return nullptr;
}

// Unlike PickFault, every firing delay rule counts and their milliseconds add up.
int InstallerService::ScriptedDelayMs(const std::string& command, int chunk)
{
    int delayMs = 0;
    for (size_t i = 0; i < m_faults.size(); ++i) {
        if (m_faults[i].action == "delay" && Fires(i, command, chunk))
            delayMs += m_faults[i].ms;
    }
    return delayMs;
}

// The chunk number rules match: install with handle -1 starts an upload and is chunk 1, any other
// install is the next chunk, getInstallStatus gives the chunks taken so far, and other commands
// give 0. E.g. after two chunks, a third install is chunk 3 and a status query chunk 2.
int InstallerService::ChunkOf(const std::string& command, const Json::Value& params) const
{
    if (command == "install") {
        const Json::Value* p = ParamObject(params, 0);
        if (p && (*p)["handle"].isInt() && (*p)["handle"].asInt() == -1)
            return 1;
        return m_upload.chunks + 1;
    }
    if (command == "getInstallStatus")
        return m_upload.chunks;
    return 0;
}

HttpAction InstallerService::Handle(const std::string& requestBody)
{
    // One lock per request: counters, fault state, sessions and the upload are shared by the
    // server's worker threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value entry(Json::objectValue);
    entry["n"] = ++m_requestCount;

    Envelope envelope;
    ReadEnvelope(requestBody, envelope);
    const std::string& name = envelope.name;
    entry["command"] = name;
    // Lets a test see whether the client ended its body with a line feed; an empty body is not
    // flagged.
    if (!requestBody.empty() && requestBody.back() != '\n')
        entry["noFinalLineFeed"] = true;

    HttpAction action;
    const Json::Value noParams(Json::arrayValue);
    // A malformed envelope is matched with an empty parameter list, so an install then counts as
    // the next chunk.
    const int chunk = ChunkOf(name, envelope.params ? *envelope.params : noParams);
    // The profile's delay plus the scripted ones; delay rules are counted even when the request
    // then goes unserved.
    action.delayMs = m_profile.http.delayMs + ScriptedDelayMs(name, chunk);
    // Transport faults are matched by name even on malformed requests, since they come before any
    // parsing of parameters.
    const FaultRule* transport = PickFault(name, chunk, true);
    if (transport)
        entry["fault"] = transport->action;

    // truncate and cutJson still run the command, so state changes as if the answer arrived; the
    // other transport faults leave state untouched.
    if (transport && transport->action != "truncate" && transport->action != "cutJson") {
        // The request is not served at all.
        UnservedAction(*transport, action);
        // The entry of an unserved request is recorded without a result or a state snapshot.
        m_recorder.AddRequest("commands", entry);
        return action;
    }

    Context ctx {name, chunk, entry};
    // A malformed envelope is refused without looking up the command.
    Json::Value reply = envelope.params ? Execute(ctx, *envelope.params) : Refusal(kErrMalformed, envelope.error);
    if (!envelope.params)
        entry["error"] = envelope.error;
    action.body = ReplyDocument(name, reply);

    // Reply always sets commandResult, so "(none)" appears only when a reply fault omits it.
    entry["result"] = reply.isMember("commandResult") ? reply["commandResult"] : Json::Value("(none)");
    entry["reply"] = MaskedReply(reply);
    // The reply is cut after the entry is filled, so the record keeps the whole reply.
    if (transport)
        CutReply(*transport, action);
    // The entry goes to the recorder together with the state as it stands after this request.
    UpdateRecordState(&entry);
    return action;
}

Json::Value InstallerService::Execute(Context& ctx, const Json::Value& params)
{
    using Command = Json::Value (InstallerService::*)(Context&, const Json::Value&);
    static const std::map<std::string, Command> kCommands = {
        {"echo", &InstallerService::Echo},
        {"getAuthCredential", &InstallerService::GetAuthCredential},
        {"getAccessTokenSeed", &InstallerService::GetAccessTokenSeed},
        {"getAccessToken", &InstallerService::GetAccessToken},
        {"getApplicationList", &InstallerService::GetApplicationList},
        {"install", &InstallerService::Install},
        {"getInstallStatus", &InstallerService::GetInstallStatus},
        {"enableApp", &InstallerService::EnableApp},
    };
    const auto command = kCommands.find(ctx.command);
    const Json::Value reply = command != kCommands.end()
        ? (this->*command->second)(ctx, params)
        : Refusal(kErrUnknownCommand, "unknown command \"" + ctx.command + "\"");
    // An error already in the entry is kept; scripted refusals carry no errmsg and so leave none.
    if (reply.isMember("errmsg") && !ctx.entry.isMember("error"))
        ctx.entry["error"] = reply["errmsg"];
    return reply;
}

// Each command calls this only after its own checks pass, so a reply fault never fires on a
// request the device would refuse anyway. A returned reply replaces the command's work; nothing
// lets it go on. refuse with errcode 0 goes on and becomes a failure in PostFault; status and stop
// replace only getInstallStatus and are otherwise ignored.
std::optional<Json::Value> InstallerService::PreFault(Context& ctx)
{
    ctx.replyFault = PickFault(ctx.command, ctx.chunk, false);
    const FaultRule* f = ctx.replyFault;
    if (!f)
        return std::nullopt;
    ctx.entry["fault"] = f->action;
    // A refuse rule without errcode gives a failure reply with no errcode at all.
    if (f->action == "refuse" && !(f->hasErrcode && f->errcode == 0)) {
        Json::Value reply = Reply("failure");
        if (f->hasErrcode)
            reply["errcode"] = f->errcode;
        return reply;
    }
    if (ctx.command == "getInstallStatus" && (f->action == "status" || f->action == "stop")) {
        Json::Value reply = Reply("success");
        if (f->action == "status") {
            reply["status"] = f->status;
        } else {
            reply["status"] = 1;
            reply["endcode"] = f->endcode;
            // Once stopped, installs on this handle are refused and status queries answer endcode
            // 1 without consulting faults.
            m_upload.stopped = true;
        }
        return reply;
    }
    return std::nullopt;
}

Json::Value InstallerService::PostFault(Context& ctx, Json::Value reply)
{
    const FaultRule* f = ctx.replyFault;
    if (!f)
        return reply;
    if (f->action == "refuse") {  // errcode 0: the request was served, the answer says otherwise
        Json::Value refusal = Reply("failure");
        refusal["errcode"] = 0;
        return refusal;
    }
    if (f->action == "reply") {
        // set overwrites or adds keys first, then omit removes; a key named in both ends up
        // removed.
        for (const std::string& key : f->set.getMemberNames())
            reply[key] = f->set[key];
        for (const std::string& key : f->omit)
            reply.removeMember(key);
    }
    return reply;
}

// Records in the entry's params whether the token is valid, which means it is one of the last
// kKeptTokens tokens given.
bool InstallerService::TokenValid(const Json::Value& param, Json::Value& entryParams) const
{
    const bool valid = param["accessToken"].isString() &&
        std::find(m_tokens.begin(), m_tokens.end(), param["accessToken"].asString()) != m_tokens.end();
    entryParams["tokenValid"] = valid;
    return valid;
}

Json::Value InstallerService::Echo(Context& ctx, const Json::Value& params)
{
    // echo's parameter list must be exactly [null].
    if (params.size() != 1 || !params[0].isNull())
        return Refusal(kErrMalformed, "echo takes one null parameter, got " + Compact(params));
    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    Json::Value reply = Reply("success");
    reply["tandrilVersion"] = m_profile.tandrilVersion;
    reply["neridVersion"] = m_profile.neridVersion;
    return PostFault(ctx, reply);
}

Json::Value InstallerService::GetAuthCredential(Context& ctx, const Json::Value& params)
{
    const Json::Value* host = ParamObject(params, 0);
    const Json::Value* auth = ParamObject(params, 1);
    if (params.size() != 2 || !host || !auth)
        return Refusal(kErrMalformed, "getAuthCredential takes two objects");
    if (!(*host)["hostId"].isString() || !(*host)["service"].isString())
        return Refusal(kErrMalformed, "\"hostId\" and \"service\" must be strings");
    const Json::Value& info = (*auth)["authInfo"];
    if (!info.isObject() || !info["id"].isString())
        return Refusal(kErrMalformed, "\"authInfo\" must be an object with a string \"id\"");
    // Both pass and passHash may be sent; passHash is then the one checked.
    const bool hasHash = info.isMember("passHash");
    const bool hasPass = info.isMember("pass");
    if ((hasHash && !info["passHash"].isString()) || (hasPass && !info["pass"].isString()) ||
        (info.isMember("RP") && !info["RP"].isString()))
        return Refusal(kErrMalformed, "\"passHash\", \"pass\" and \"RP\" must be strings");
    if (!hasHash && !hasPass)
        return Refusal(kErrMalformed, "\"authInfo\" has neither \"passHash\" nor \"pass\"");

    Json::Value& p = ctx.entry["params"];
    p["hostId"] = (*host)["hostId"];
    p["service"] = (*host)["service"];
    p["id"] = info["id"];
    p["auth"] = hasHash ? "passHash" : "pass";
    p["remotePin"] = info.isMember("RP");

    // Credentials are given only for the TandrilInstall service.
    if ((*host)["service"].asString() != "TandrilInstall")
        return Refusal(kErrAuthentication, "unknown service \"" + (*host)["service"].asString() + "\"");
    // passHash must be the hex SHA-256 of the administrator PIN, pass the PIN itself.
    const bool pinOk = hasHash ? DigestMatches(info["passHash"].asString(), m_profile.adminPin)
                               : info["pass"].asString() == m_profile.adminPin;
    if (info["id"].asString() != m_profile.adminId || !pinOk)
        return Refusal(kErrAuthentication, "administrator ID or PIN is wrong");
    // When required, RP must be a string equal to the remote PIN; otherwise it is not checked at
    // all.
    if (m_profile.requireRemotePin && (!info["RP"].isString() || info["RP"].asString() != m_profile.remotePin))
        return Refusal(kErrAuthentication, info.isMember("RP") ? "remote PIN is wrong" : "remote PIN is required");

    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    // Each host keeps its last kKeptCredentials credentials, and all of them stay usable for
    // getAccessToken.
    const std::string credential = RandomHex(16);
    std::deque<std::string>& given = m_credentials[(*host)["hostId"].asString()];
    given.push_back(credential);
    if (given.size() > kKeptCredentials)
        given.pop_front();
    Json::Value reply = Reply("success");
    reply["credential"] = credential;
    return PostFault(ctx, reply);
}

Json::Value InstallerService::GetAccessTokenSeed(Context& ctx, const Json::Value& params)
{
    const Json::Value* host = ParamObject(params, 0);
    if (params.size() != 1 || !host || !(*host)["hostId"].isString())
        return Refusal(kErrMalformed, "getAccessTokenSeed takes one object with a string \"hostId\"");
    ctx.entry["params"]["hostId"] = (*host)["hostId"];
    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    // m_seeds is ordered by id and ids only grow, so erasing from the front drops the oldest
    // seeds.
    const int seedId = m_nextSeedId++;
    const std::string seed = RandomHex(16);
    m_seeds[seedId] = Seed {seed, (*host)["hostId"].asString()};
    while (m_seeds.size() > kKeptSeeds)
        m_seeds.erase(m_seeds.begin());
    Json::Value reply = Reply("success");
    reply["seedId"] = seedId;
    reply["seed"] = seed;
    return PostFault(ctx, reply);
}

Json::Value InstallerService::GetAccessToken(Context& ctx, const Json::Value& params)
{
    const Json::Value* p = ParamObject(params, 0);
    if (params.size() != 1 || !p || !(*p)["hostId"].isString() || !(*p)["key"].isString() || !(*p)["seedId"].isInt())
        return Refusal(kErrMalformed, "getAccessToken takes \"hostId\" and \"key\" strings and an integer \"seedId\"");
    const std::string hostId = (*p)["hostId"].asString();
    const int seedId = (*p)["seedId"].asInt();
    ctx.entry["params"]["hostId"] = hostId;
    ctx.entry["params"]["seedId"] = seedId;

    auto seed = m_seeds.find(seedId);
    if (seed == m_seeds.end())
        return Refusal(kErrAuthentication, "unknown seedId");
    // The seed is erased before host and key are checked, so any attempt, right or wrong, uses it
    // up.
    const Seed used = seed->second;
    m_seeds.erase(seed);  // a seed answers one log-in only
    if (used.hostId != hostId)
        return Refusal(kErrAuthentication, "seed was given to another host");
    bool keyOk = false;
    // The key must be the hex SHA-256 of the seed followed by one of the host's kept credentials;
    // an unknown host gets an empty list, so no key matches. Hashing stops at the first match.
    for (const std::string& credential : m_credentials[hostId])
        keyOk = keyOk || DigestMatches((*p)["key"].asString(), used.seed + credential);
    ctx.entry["params"]["keyValid"] = keyOk;
    if (!keyOk)
        return Refusal(kErrAuthentication, "key does not match seed and credential");

    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    const std::string token = RandomHex(16);
    m_tokens.push_back(token);
    if (m_tokens.size() > kKeptTokens)
        m_tokens.pop_front();
    Json::Value reply = Reply("success");
    reply["accessToken"] = token;
    return PostFault(ctx, reply);
}

Json::Value InstallerService::GetApplicationList(Context& ctx, const Json::Value& params)
{
    const Json::Value* p = ParamObject(params, 0);
    if (params.size() != 1 || !p)
        return Refusal(kErrMalformed, "getApplicationList takes one object");
    if (!TokenValid(*p, ctx.entry["params"]))
        return Refusal(kErrToken, "access token is not valid");
    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    Json::Value reply = Reply("success");
    reply["num"] = static_cast<int>(m_apps.size());
    reply["applist"] = AppListJson(m_apps);
    return PostFault(ctx, reply);
}

Json::Value InstallerService::Install(Context& ctx, const Json::Value& params)
{
    const Json::Value* p = ParamObject(params, 0);
    const Json::Value* d = ParamObject(params, 1);
    if (params.size() != 2 || !p || !d)
        return Refusal(kErrMalformed, "install takes two objects");
    if (!(*p)["endflg"].isBool() || !(*p)["handle"].isInt() || !(*d)["data"].isString())
        return Refusal(kErrMalformed,
                       "install needs a boolean \"endflg\", an integer \"handle\" and a string \"data\"");
    Json::Value& e = ctx.entry["params"];
    const int handle = (*p)["handle"].asInt();
    const bool endflg = (*p)["endflg"].asBool();
    e["handle"] = handle;
    e["endflg"] = endflg;
    e["dataChars"] = static_cast<Json::UInt64>((*d)["data"].asString().size());
    if (!TokenValid(*p, e))
        return Refusal(kErrToken, "access token is not valid");
    // A handle other than -1 must name the current upload, which must not have ended or been
    // stopped; -1 always starts over.
    if (handle != -1 && (!m_upload.active || handle != m_upload.handle))
        return Refusal(kErrHandle, "handle " + std::to_string(handle) + " is not the installation in progress");
    if (handle != -1 && m_upload.ended)
        return Refusal(kErrHandle, "the last chunk of this installation has arrived already");
    if (handle != -1 && m_upload.stopped)
        return Refusal(kErrHandle, "this installation has been stopped");
    std::string bytes;
    // The data is decoded before PreFault, so bad base64 is refused even when a fault is scripted.
    if (!Base64Decode((*d)["data"].asString(), bytes))
        return Refusal(kErrMalformed, "\"data\" is not base64");
    e["dataBytes"] = static_cast<Json::UInt64>(bytes.size());

    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    // A new upload replaces any earlier one with its data; handles count up from the constructor's
    // random start.
    if (handle == -1) {
        m_upload = Upload {};
        m_upload.active = true;
        m_upload.handle = m_nextHandle++;
    }
    m_upload.data += bytes;
    ++m_upload.chunks;
    // The latest chunk's endflg decides; after an ended chunk, further installs on the handle are
    // refused.
    m_upload.ended = endflg;
    Json::Value reply = Reply("success");
    reply["handle"] = m_upload.handle;
    return PostFault(ctx, reply);
}

Json::Value InstallerService::GetInstallStatus(Context& ctx, const Json::Value& params)
{
    const Json::Value* p = ParamObject(params, 0);
    if (params.size() != 1 || !p || !(*p)["handle"].isInt())
        return Refusal(kErrMalformed, "getInstallStatus takes one object with an integer \"handle\"");
    const int handle = (*p)["handle"].asInt();
    ctx.entry["params"]["handle"] = handle;
    if (!TokenValid(*p, ctx.entry["params"]))
        return Refusal(kErrToken, "access token is not valid");
    if (!m_upload.active || handle != m_upload.handle)
        return Refusal(kErrHandle, "handle " + std::to_string(handle) + " is not the installation in progress");
    // A stopped upload answers here without picking a fault, so scripted rules are not counted for
    // it.
    if (m_upload.stopped) {
        Json::Value stopped = Reply("success");
        stopped["status"] = 1;
        stopped["endcode"] = 1;
        return stopped;
    }
    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    // status 0 is answered before the last chunk too; the package is completed only by a query
    // after an ended chunk.
    if (m_upload.ended)
        CompleteUpload();
    Json::Value reply = Reply("success");
    reply["status"] = 0;
    return PostFault(ctx, reply);
}

Json::Value InstallerService::EnableApp(Context& ctx, const Json::Value& params)
{
    const Json::Value* p = ParamObject(params, 0);
    if (params.size() != 1 || !p || !(*p)["appNo"].isInt())
        return Refusal(kErrMalformed, "enableApp takes one object with an integer \"appNo\"");
    const int appNo = (*p)["appNo"].asInt();
    ctx.entry["params"]["appNo"] = appNo;
    if (!TokenValid(*p, ctx.entry["params"]))
        return Refusal(kErrToken, "access token is not valid");
    // The application must already be in the list; enabling one that is enabled just answers
    // success.
    auto app = std::find_if(m_apps.begin(), m_apps.end(), [&](const AppEntry& a) { return a.appNo == appNo; });
    if (app == m_apps.end())
        return Refusal(kErrNoSuchApp, "no application " + std::to_string(appNo));
    if (std::optional<Json::Value> faulted = PreFault(ctx))
        return *faulted;
    app->enable = true;
    return PostFault(ctx, Reply("success"));
}

void InstallerService::CompleteUpload()
{
    // Repeated status queries on one handle keep the first package; a new handle builds it anew.
    if (!m_package.isNull() && m_package["handle"].asInt() == m_upload.handle)
        return;  // asked again
    m_package = Json::Value(Json::objectValue);
    m_package["handle"] = m_upload.handle;
    m_package["size"] = static_cast<Json::UInt64>(m_upload.data.size());
    m_package["sha256"] = Sha256Hex(m_upload.data);
    m_package["chunks"] = m_upload.chunks;
    // The installed application is number 56; an existing entry is overwritten in place, otherwise
    // one is added at the end.
    auto app = std::find_if(m_apps.begin(), m_apps.end(), [](const AppEntry& a) { return a.appNo == 56; });
    if (app == m_apps.end()) {
        m_apps.push_back(AppEntry {});
        app = m_apps.end() - 1;
    }
    app->appNo = 56;
    app->enable = !m_profile.installedComesUpDisabled;
    app->version = m_profile.installedVersion;
}

// `entry` is null only from the constructor. The snapshot holds upload progress, the last package
// (null until one completes), application 56's state and the full application list.
void InstallerService::UpdateRecordState(const Json::Value* entry)
{
    Json::Value upload(Json::objectValue);
    upload["active"] = m_upload.active;
    upload["handle"] = m_upload.handle;
    upload["chunks"] = m_upload.chunks;
    upload["bytes"] = static_cast<Json::UInt64>(m_upload.data.size());
    upload["ended"] = m_upload.ended;
    upload["stopped"] = m_upload.stopped;
    Json::Value app(Json::objectValue);
    auto ours = std::find_if(m_apps.begin(), m_apps.end(), [](const AppEntry& a) { return a.appNo == 56; });
    app["installed"] = ours != m_apps.end();
    app["enabled"] = ours != m_apps.end() && ours->enable;
    app["version"] = ours != m_apps.end() ? ours->version : "";
    const Json::Value apps = AppListJson(m_apps);
    const auto change = [&](Json::Value& root) {
        root["upload"] = upload;
        root["package"] = m_package;
        root["app"] = app;
        root["applications"] = apps;
    };
    if (entry) {
        m_recorder.AddRequest("commands", *entry, change);
    } else {
        m_recorder.Update(change);
    }
}

}  // namespace devsim
