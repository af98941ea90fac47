/*
 * Loads a device profile from a JSON file into a DeviceProfile on top of whatever values the
 * caller's profile already holds. LoadProfile reads the whole file, ParseProfile parses it with
 * jsoncpp and walks each section with a Reader, and ReadFault fills one FaultRule per entry of
 * "faults". All Readers of one parse share a single error string. The first mistake is stored
 * there with its path, and every later read leaves its target untouched. Absent members keep their
 * previous values, while a present array replaces its list wholesale.
 */
#include "devsim/Profile.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace devsim {
namespace {

// Reads the members of one JSON object with type checks; the first
// mistake is kept in `error` and makes every later read a no-op.
class Reader {
public:
    // The check runs only while the shared error is empty, so once any section has failed, a
    // nested Reader adds nothing of its own.
    Reader(const Json::Value& object, std::string where, std::string& error)
        : m_object(object), m_where(std::move(where)), m_error(error)
    {
        if (m_error.empty() && !object.isObject())
            Fail("", "must be an object");
    }

    // A missing member leaves `out` unchanged. A member of the wrong type records an error and
    // also leaves it unchanged.
    void String(const char* key, std::string& out)
    {
        if (const Json::Value* v = Typed(key, &Json::Value::isString, "must be a string"))
            out = v->asString();
    }
    void Int(const char* key, int& out)
    {
        if (const Json::Value* v = Typed(key, &Json::Value::isInt, "must be an integer"))
            out = v->asInt();
    }
    void Bool(const char* key, bool& out)
    {
        if (const Json::Value* v = Typed(key, &Json::Value::isBool, "must be true or false"))
            out = v->asBool();
    }
    const Json::Value* Object(const char* key) { return Typed(key, &Json::Value::isObject, "must be an object"); }
    const Json::Value* Array(const char* key) { return Typed(key, &Json::Value::isArray, "must be an array"); }
    // A string that must be one of `allowed`.
    void Enum(const char* key, std::string& out, const std::set<std::string>& allowed)
    {
        // An absent key is checked through its current value, so a default outside `allowed` is an
        // error. A fault without "action" keeps its empty default and fails as faults[0].action is
        // not one of the known values.
        String(key, out);
        if (Ok() && !allowed.count(out))
            Fail(key, "is not one of the known values: \"" + out + "\"");
    }
    bool Has(const char* key) const { return m_object.isObject() && m_object.isMember(key); }
    void Fail(const std::string& key, const std::string& what)
    {
        if (!m_error.empty())
            return;
        // Builds path-style messages: where "http" and key "port" give "http.port must be an
        // integer". An empty key reports the section itself, as in "faults[2] has a negative skip,
        // chunk, ms or times".
        m_error = m_where + (key.empty() ? "" : (m_where.empty() ? "" : ".") + key) + " " + what;
    }
    bool Ok() const { return m_error.empty(); }

private:
    // After the first error every lookup returns null, which is what turns later reads into
    // no-ops.
    const Json::Value* Find(const char* key)
    {
        if (!Ok() || !m_object.isObject() || !m_object.isMember(key))
            return nullptr;
        return &m_object[key];
    }
    // The member `key` when it is there and of the kind `is` checks; a
    // member of another kind is a mistake.
    const Json::Value* Typed(const char* key, bool (Json::Value::*is)() const, const char* what)
    {
        const Json::Value* v = Find(key);
        if (v && !(v->*is)()) {
            Fail(key, what);
            return nullptr;
        }
        return v;
    }

    const Json::Value& m_object;
    std::string m_where;
    std::string& m_error;
};

// The actions listed for FaultRule; Enum rejects any other text.
const std::set<std::string> kActions = {"refuse",  "status",  "stop",     "reply", "body", "html",
                                        "notJson", "cutJson", "truncate", "drop",  "hang", "delay"};

void ReadFault(const Json::Value& v, const std::string& where, FaultRule& f, std::string& error)
{
    Reader r(v, where, error);
    r.String("command", f.command);
    r.Enum("action", f.action, kActions);
    r.Int("skip", f.skip);
    r.Int("times", f.times);
    r.Int("chunk", f.chunk);
    // hasErrcode is set as soon as the key is present, even if the value then fails the integer
    // check; that failure still fails the whole parse.
    if (r.Has("errcode")) {
        f.hasErrcode = true;
        r.Int("errcode", f.errcode);
    }
    r.Int("status", f.status);
    r.Int("endcode", f.endcode);
    if (const Json::Value* set = r.Object("set"))
        f.set = *set;
    if (const Json::Value* omit = r.Array("omit")) {
        for (const Json::Value& key : *omit) {
            // The first non-string entry ends the rule with an error, and strings before it are
            // already in f.omit.
            if (!key.isString())
                return r.Fail("omit", "must hold strings");
            f.omit.push_back(key.asString());
        }
    }
    r.String("body", f.body);
    r.Int("httpStatus", f.httpStatus);
    r.String("contentType", f.contentType);
    r.Int("bytes", f.bytes);
    r.Int("ms", f.ms);
    // This check runs only when every other read succeeded. A times value of -1 means always, so
    // only values below -1 are rejected.
    if (r.Ok() && (f.skip < 0 || f.chunk < 0 || f.ms < 0 || f.times < -1))
        r.Fail("", "has a negative skip, chunk, ms or times");
}

}  // namespace

bool DeviceProfile::NeedsRawHttp() const
{
    // An explicit httplib or raw setting takes precedence. Only "auto" looks at the faults, and
    // only drop and truncate among them select the raw server.
    if (http.server != "auto")
        return http.server == "raw";
    return std::any_of(faults.begin(), faults.end(),
                       [](const FaultRule& f) { return f.action == "drop" || f.action == "truncate"; });
}

namespace {

bool ParseProfile(const std::string& text, DeviceProfile& profile, std::string& error)
{
    Json::CharReaderBuilder builder;
    // Comments in the file are accepted but not kept on the values.
    builder["collectComments"] = false;
    Json::Value root;
    std::string parseErrors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &root, &parseErrors)) {
        error = "profile is not valid JSON: " + parseErrors;
        return false;
    }
    // Every Reader reads only while error is empty, so text left in it by the caller would block
    // all reads.
    error.clear();
    Reader r(root, "", error);
    r.String("productName", profile.productName);
    r.String("deviceName", profile.deviceName);
    r.String("tandrilVersion", profile.tandrilVersion);
    r.String("neridVersion", profile.neridVersion);

    if (const Json::Value* c = r.Object("credentials")) {
        Reader cr(*c, "credentials", error);
        cr.String("id", profile.adminId);
        cr.String("pin", profile.adminPin);
        cr.String("remotePin", profile.remotePin);
        cr.Bool("requireRemotePin", profile.requireRemotePin);
    }
    if (const Json::Value* apps = r.Array("applications")) {
        // A present array replaces the default list entirely, so an empty array leaves no
        // applications.
        profile.applications.clear();
        // The loop stops after the first failing entry, but that entry is still pushed. On error
        // the list ends with it, and the false return reports the failure.
        for (Json::ArrayIndex i = 0; i < apps->size() && error.empty(); ++i) {
            AppEntry app;
            // A non-object entry fails here as "applications[1] must be an object".
            Reader ar((*apps)[i], "applications[" + std::to_string(i) + "]", error);
            ar.Int("appNo", app.appNo);
            ar.Bool("enable", app.enable);
            ar.String("version", app.version);
            profile.applications.push_back(app);
        }
    }
    if (const Json::Value* install = r.Object("install")) {
        Reader ir(*install, "install", error);
        ir.String("version", profile.installedVersion);
        ir.Bool("comesUpDisabled", profile.installedComesUpDisabled);
    }
    if (const Json::Value* http = r.Object("http")) {
        Reader hr(*http, "http", error);
        hr.Bool("enabled", profile.http.enabled);
        hr.Int("port", profile.http.port);
        hr.Int("delayMs", profile.http.delayMs);
        hr.Enum("server", profile.http.server, {"auto", "httplib", "raw"});
    }
    if (const Json::Value* ostra = r.Object("ostra")) {
        Reader orr(*ostra, "ostra", error);
        orr.Bool("enabled", profile.ostra.enabled);
        orr.Int("port", profile.ostra.port);
        orr.Int("codeSet", profile.ostra.codeSet);
        orr.Int("status", profile.ostra.status);
        orr.Enum("fault", profile.ostra.fault, {"", "silent", "badCount", "oversize", "wrongAttribute"});
        orr.String("deviceNameHex", profile.ostra.deviceNameHex);
        orr.String("productNameHex", profile.ostra.productNameHex);
    }
    if (const Json::Value* snmp = r.Object("snmp")) {
        Reader sr(*snmp, "snmp", error);
        sr.Bool("enabled", profile.snmp.enabled);
        sr.Int("port", profile.snmp.port);
        sr.String("community", profile.snmp.community);
        sr.Enum("fault", profile.snmp.fault, {"", "silent", "errorStatus"});
        sr.Int("errorStatus", profile.snmp.errorStatus);
        sr.Bool("broadcast", profile.snmp.broadcast);
    }
    if (const Json::Value* faults = r.Array("faults")) {
        // Same replace-and-stop rule as for applications: a present "faults" array discards the
        // old rules.
        profile.faults.clear();
        for (Json::ArrayIndex i = 0; i < faults->size() && error.empty(); ++i) {
            FaultRule f;
            ReadFault((*faults)[i], "faults[" + std::to_string(i) + "]", f, error);
            profile.faults.push_back(f);
        }
    }
    return error.empty();
}

}  // namespace

bool LoadProfile(const std::string& path, DeviceProfile& profile, std::string& error)
{
    // Opened in binary mode so the bytes reach the JSON parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open profile " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseProfile(text.str(), profile, error)) {
        // Errors are prefixed with the path. By this point the profile may already be partly
        // overwritten.
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace devsim
