#pragma once
// The application list read strictly, for one decision only: whether a
// device may be left alone because it already runs the version asked for.
// The state that QueryAppStatus keeps (and enableApp acts on) comes from the
// library's lenient reading, ReadApplicationListReply; sending nothing needs
// more than that: a list of the documented types that names this tool's
// application once.
#include <string>

#include <json/value.h>

#include "platform/FailureCause.h"

enum class AppListTrust : uint8_t {
    Trusted,    // well-formed, application 56 listed at most once
    Ambiguous,  // application 56 listed more than once
    WrongType,  // `field` has another JSON type than the documented one
    Missing,    // `field` is absent or null
};

struct AppListProof {
    AppListTrust trust = AppListTrust::Missing;
    AppListField field = AppListField::Num;  // the field at fault (WrongType, Missing)
    // The first entry of application 56 among those looked at, as far as it
    // was read: whether there is one, its "enable" and its "version".
    bool listed = false;
    bool enabled = false;
    std::string version;  // the whole text, NULs included, in the reply's code page

    bool Trusted() const { return trust == AppListTrust::Trusted; }
    // Why the list proves nothing; none when it is trusted.
    FailureCause Doubt() const;
};

// Reads the reply parameter object of a getApplicationList reply: "num" a
// JSON integer; "applist" absent, null or an array; each of its first "num"
// elements null (skipped) or an object whose "appNo" is a JSON integer (not
// a number with a fraction or an exponent, even 56.0), "enable" a JSON
// boolean and "version" a JSON string. Every element looked at is read, so
// a second entry 56 makes the list ambiguous whatever the first says. The
// first fault found decides.
AppListProof ReadAppListProof(const Json::Value& reply);

// Whether the proof shows application 56 enabled at exactly `version`: the
// device's whole text, converted from the code page, code unit for code unit.
// False for an empty `version` and for a list that is not trusted.
bool ProvesVersion(const AppListProof& proof, const std::u16string& version);

// The entry's whole version for people, in UTF-8 (a NUL stays a NUL, for the
// escaping of device text to show); "" when it cannot be converted.
std::string ProvedVersionText(const AppListProof& proof);
