/*
 * Builds a device profile's JSON and the JSON of fault rules, and writes a profile into a
 * temporary directory as styled JSON, returning the file's path.
 */
#include "harness/DevSimProfile.h"

namespace vx::test {

Json::Value DevSimProfile::ToJson() const
{
    Json::Value p(Json::objectValue);
    p["productName"] = productName;
    p["deviceName"] = deviceName;
    p["tandrilVersion"] = tandrilVersion;
    p["neridVersion"] = neridVersion;
    // operator[] creates the nested "credentials", "install" and "http" objects on first use.
    p["credentials"]["id"] = adminId;
    p["credentials"]["pin"] = adminPin;
    p["credentials"]["remotePin"] = remotePin;
    p["credentials"]["requireRemotePin"] = requireRemotePin;
    p["applications"] = applications;
    p["install"]["version"] = installedVersion;
    p["install"]["comesUpDisabled"] = installedComesUpDisabled;
    p["http"]["delayMs"] = delayMs;
    p["http"]["server"] = httpServer;
    p["faults"] = faults;
    // extra goes last and replaces whole top-level members, so an "http" key in extra drops
    // delayMs and server instead of merging with them.
    for (const std::string& key : extra.getMemberNames())
        p[key] = extra[key];
    return p;
}

Json::Value Fault(const std::string& command, const std::string& action,
                  std::initializer_list<std::pair<const char*, Json::Value>> fields)
{
    Json::Value rule(Json::objectValue);
    rule["command"] = command;
    rule["action"] = action;
    // fields are set after command and action, so a field with either of those names overrides it.
    for (const auto& field : fields)
        rule[field.first] = field.second;
    return rule;
}

std::string WriteProfile(const TempDir& dir, const DevSimProfile& profile, const std::string& name)
{
    return dir.Write(name, profile.ToJson().toStyledString());
}

}  // namespace vx::test
