#pragma once
// Why an exchange with a device (or an upload to it) failed, as a kind and
// a value: no text here; the front ends turn it into words (CauseText).
#include <cstdint>

enum class FailureKind : uint8_t {
    None = 0,         // no cause known
    Refused,          // nothing listens: connection refused
    Unreachable,      // no route to the device
    Reset,            // the device reset the connection
    Closed,           // the device closed the connection before the reply was complete
    NoReply,          // a time limit fired: `limit` names it, `value` is its length in ms
    TooLarge,         // the reply exceeded `value` bytes
    Malformed,        // bad status line or headers, broken chunking
    HttpStatus,       // the reply carried HTTP status `value` and could not be used
    DeviceEndCode,    // the device stopped the installation with "endcode" `value`
    HeadersTooLarge,  // the reply's headers exceeded what is accepted
    PackageChanged,   // the package file changed while it was being sent
    // The application list proves nothing (the device is installed on):
    AppListAmbiguous,  // it lists application `value` more than once
    AppListWrongType,  // a field (`value`, an AppListField) has the wrong type
    AppListMissing,    // a field (`value`, an AppListField) is absent or null
};

// The fields of a getApplicationList reply, for the causes above.
enum class AppListField : uint8_t {
    None = 0,
    Num,      // "num": how many entries to look at
    AppList,  // "applist", or one of its entries
    AppNo,    // an entry's "appNo"
    Enable,   // an entry's "enable"
    Version,  // an entry's "version"
};

// The field's JSON key: "num", "applist", ...; "" for None.
constexpr const char* AppListFieldKey(AppListField field)
{
    switch (field) {
    case AppListField::Num: return "num";
    case AppListField::AppList: return "applist";
    case AppListField::AppNo: return "appNo";
    case AppListField::Enable: return "enable";
    case AppListField::Version: return "version";
    case AppListField::None: break;
    }
    return "";
}

// The time limits an exchange runs under.
enum class TimeLimit : uint8_t {
    None = 0,
    Connect,         // establishing the connection
    Stall,           // a transfer that does not move
    RequestTimeout,  // the whole request (the HttpRequestTimeout setting)
    SearchLimit,     // the whole request, during a search (per thread)
    Identification,  // the OSTRA and SNMP answers of an identification
};

struct FailureCause {
    FailureKind kind = FailureKind::None;
    TimeLimit limit = TimeLimit::None;
    int64_t value = 0;

    explicit operator bool() const { return kind != FailureKind::None; }
    bool operator==(const FailureCause& other) const
    {
        return kind == other.kind && limit == other.limit && value == other.value;
    }
    bool operator!=(const FailureCause& other) const { return !(*this == other); }

    static FailureCause Of(FailureKind kind, int64_t value = 0) { return FailureCause {kind, TimeLimit::None, value}; }
    static FailureCause TimedOut(TimeLimit limit, uint32_t milliseconds)
    {
        return FailureCause {FailureKind::NoReply, limit, milliseconds};
    }
    // A failure that says nothing answered: nothing listened, or no reply
    // came in time.
    bool IsSilence() const
    {
        return kind == FailureKind::Refused || kind == FailureKind::Unreachable || kind == FailureKind::NoReply;
    }
};
