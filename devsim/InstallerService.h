#pragma once
#include <json/json.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Profile.h"
#include "devsim/Recorder.h"

namespace devsim {

// What the HTTP front end is to do with one request.
struct HttpAction {
    enum class Kind {
        Reply,     // send `body` with `httpStatus` and `contentType`
        Truncate,  // announce the whole `body` but send `keepBytes` of it, then close
        Drop,      // close the connection without answering
        Hang,      // never answer; hold the connection until the client leaves
    };
    Kind kind = Kind::Reply;
    int httpStatus = 200;
    std::string contentType = "application/json";
    std::string body;
    size_t keepBytes = 0;
    int delayMs = 0;  // wait this long before acting
};

// The installer command service of one device ("/orb/installer"): takes
// the body of one POST and decides the answer. It checks what the device
// checks (envelope, parameter types, administrator credentials, the key
// of the log-in, access tokens, the install handle sequence and the end
// flag), keeps the uploaded package and the application list, and plays
// the profile's scripted faults. Thread-safe: requests are served one at
// a time.
class InstallerService {
public:
    InstallerService(const DeviceProfile& profile, Recorder& recorder);

    HttpAction Handle(const std::string& requestBody);

private:
    struct Upload {
        bool active = false;  // a handle has been given out
        int handle = 0;
        bool ended = false;    // the chunk with "endflg" true has arrived
        bool stopped = false;  // the device stopped the installation
        int chunks = 0;
        std::string data;
    };
    struct Context;

    Json::Value Execute(Context& ctx, const Json::Value& params);
    Json::Value Echo(Context& ctx, const Json::Value& params);
    Json::Value GetAuthCredential(Context& ctx, const Json::Value& params);
    Json::Value GetAccessTokenSeed(Context& ctx, const Json::Value& params);
    Json::Value GetAccessToken(Context& ctx, const Json::Value& params);
    Json::Value GetApplicationList(Context& ctx, const Json::Value& params);
    Json::Value Install(Context& ctx, const Json::Value& params);
    Json::Value GetInstallStatus(Context& ctx, const Json::Value& params);
    Json::Value EnableApp(Context& ctx, const Json::Value& params);

    // Scripted faults that replace or change a valid request's answer.
    std::optional<Json::Value> PreFault(Context& ctx);
    Json::Value PostFault(Context& ctx, Json::Value reply);
    const FaultRule* PickFault(const std::string& command, int chunk, bool transport);
    // Whether fault `i` applies to this request; counts it as seen, and as
    // fired when it does.
    bool Fires(size_t i, const std::string& command, int chunk);
    // The sum of the scripted delays that fire for this request.
    int ScriptedDelayMs(const std::string& command, int chunk);

    bool TokenValid(const Json::Value& param, Json::Value& entryParams) const;
    int ChunkOf(const std::string& command, const Json::Value& params) const;
    void CompleteUpload();
    // Writes the device's state into the record, with `entry` appended
    // to its commands when given.
    void UpdateRecordState(const Json::Value* entry = nullptr);

    DeviceProfile m_profile;
    Recorder& m_recorder;
    std::mutex m_mutex;
    std::vector<FaultRule> m_faults;
    std::vector<int> m_faultSeen;
    std::vector<int> m_faultFired;
    int m_requestCount = 0;

    std::map<std::string, std::deque<std::string>> m_credentials;  // hostId -> credentials given out
    struct Seed {
        std::string seed;
        std::string hostId;
    };
    std::map<int, Seed> m_seeds;
    int m_nextSeedId;
    std::deque<std::string> m_tokens;
    int m_nextHandle;
    Upload m_upload;
    std::vector<AppEntry> m_apps;
    Json::Value m_package {Json::nullValue};
};

}  // namespace devsim
