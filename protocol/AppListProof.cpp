/*
 * Reads the application list reply strictly into an AppListProof, then turns it into a failure
 * cause or a version check. ReadAppListProof walks the reply parameter object with ReadTyped,
 * which checks each member against the one JSON type its FieldRule allows. The first missing or
 * mistyped member ends the walk, with that field recorded. The proof is marked trusted only when
 * the walk completes. ProvesVersion compares the version only for a trusted proof, while
 * ProvedVersionText converts whatever version the proof holds.
 */
#include "protocol/AppListProof.h"

#include <iterator>

#include "platform/CodePage.h"
#include "protocol/CommandDocument.h"
#include "protocol/OVDevice.h"

namespace {

// A JSON integer within int32: written without a fraction or an exponent.
bool IsJsonInteger(const Json::Value& value)
{
    // 56.0 is parsed as a real value and refused, and isInt refuses 2147483648, which comes in as
    // an unsigned value.
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

bool IsJsonBoolean(const Json::Value& value)
{
    return value.isBool();
}

bool IsJsonString(const Json::Value& value)
{
    return value.isString();
}

// A field and the one JSON type it may have.
struct FieldRule {
    const char* key;
    AppListField field;
    bool (*hasType)(const Json::Value&);
};

constexpr FieldRule kNum = {"num", AppListField::Num, IsJsonInteger};
constexpr FieldRule kEntryFields[] = {
    {"appNo", AppListField::AppNo, IsJsonInteger},
    {"enable", AppListField::Enable, IsJsonBoolean},
    {"version", AppListField::Version, IsJsonString},
};

// Keeps listed, enabled and version as already read, and changes only trust and field.
AppListProof Fault(AppListProof proof, AppListTrust trust, AppListField field)
{
    proof.trust = trust;
    proof.field = field;
    return proof;
}

// A member that is there: absent and null both count as missing.
const Json::Value* Present(const Json::Value* object, const char* key)
{
    if (!object)
        return nullptr;
    const Json::Value* value = object->find(key, key + std::char_traits<char>::length(key));
    return value && !value->isNull() ? value : nullptr;
}

// The member under `rule`, or false with the fault in proof.
bool ReadTyped(const Json::Value* object, const FieldRule& rule, AppListProof& proof, const Json::Value*& value)
{
    value = Present(object, rule.key);
    if (value && rule.hasType(*value))
        return true;
    // A present member of the wrong type gives WrongType; an absent or null one gives Missing.
    proof = Fault(proof, value ? AppListTrust::WrongType : AppListTrust::Missing, rule.field);
    return false;
}

}  // namespace

FailureCause AppListProof::Doubt() const
{
    switch (trust) {
    case AppListTrust::Trusted: break;
    case AppListTrust::Ambiguous: return FailureCause::Of(FailureKind::AppListAmbiguous, OV_APP_NUMBER);
    // The detail is the numeric value of the faulty field.
    case AppListTrust::WrongType: return FailureCause::Of(FailureKind::AppListWrongType, static_cast<int64_t>(field));
    case AppListTrust::Missing: return FailureCause::Of(FailureKind::AppListMissing, static_cast<int64_t>(field));
    }
    return FailureCause {};
}

AppListProof ReadAppListProof(const Json::Value& reply)
{
    AppListProof proof;
    const Json::Value* param = ReplyParamObject(reply);
    const Json::Value* num = nullptr;
    if (!ReadTyped(param, kNum, proof, num))
        return proof;
    const Json::Value* applist = Present(param, "applist");
    if (applist && !applist->isArray())
        return Fault(proof, AppListTrust::WrongType, AppListField::AppList);

    // An absent or null applist counts as empty, so the proof ends trusted with listed false.
    const Json::ArrayIndex count = applist ? applist->size() : 0;
    const int32_t looked = num->asInt();
    // Only the first num elements are read: num 2 with five elements reads two, num 0 or below
    // reads none, and a num larger than the array stops at its end.
    for (Json::ArrayIndex index = 0; looked > 0 && index < count && index < static_cast<Json::ArrayIndex>(looked);
         ++index) {
        const Json::Value& entry = (*applist)[index];
        if (entry.isNull())
            continue;
        if (!entry.isObject())
            return Fault(proof, AppListTrust::WrongType, AppListField::AppList);
        // fields[i] lines up with kEntryFields[i] (0 appNo, 1 enable, 2 version). All three are
        // checked before appNo is compared, so a mistyped entry of another application still
        // faults the list.
        const Json::Value* fields[std::size(kEntryFields)] = {};
        for (std::size_t i = 0; i < std::size(kEntryFields); ++i)
            if (!ReadTyped(&entry, kEntryFields[i], proof, fields[i]))
                return proof;
        if (fields[0]->asInt() != OV_APP_NUMBER)
            continue;
        // A second matching entry makes the list ambiguous even when both entries agree.
        if (proof.listed)
            return Fault(proof, AppListTrust::Ambiguous, AppListField::None);
        proof.listed = true;
        proof.enabled = fields[1]->asBool();
        proof.version = fields[2]->asString();
    }
    proof.trust = AppListTrust::Trusted;
    proof.field = AppListField::None;
    return proof;
}

bool ProvesVersion(const AppListProof& proof, const std::u16string& version)
{
    if (!proof.Trusted() || !proof.listed || !proof.enabled || version.empty())
        return false;
    std::u16string wide;
    // A version that cannot be converted never proves a match.
    return MultiByteToWide(CODE_PAGE_ANSI, proof.version, wide) && wide == version;
}

std::string ProvedVersionText(const AppListProof& proof)
{
    std::u16string wide;
    // Trust is not checked here; only conversion failure yields "".
    if (!MultiByteToWide(CODE_PAGE_ANSI, proof.version, wide))
        return std::string();
    return Utf16ToUtf8(wide);
}
