/*
 * Builds cause texts by loading one string per kind or time limit and putting a single value into
 * its %1. The value is seconds for a timed-out reply, whole megabytes for a too-large item, a
 * field key for app list faults, and the plain number otherwise.
 */
#include "foundation/CauseText.h"

namespace {

std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string WithValue(int id, Language language, const std::u16string& value)
{
    std::u16string text = LoadStringText(id, language);
    // Only the first %1 is replaced; a string without one is returned as loaded.
    const std::size_t at = text.find(u"%1");
    if (at != std::u16string::npos)
        text.replace(at, 2, value);
    return text;
}

}  // namespace

std::u16string SecondsText(int64_t milliseconds)
{
    // Rounds to tenths: 1250 gives 13 tenths, "1.3"; 1960 gives 20, "2"; 40 gives 0, "0".
    const int64_t tenths = (milliseconds + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return Ascii(text);
}

std::u16string CauseText(const FailureCause& cause, Language language)
{
    switch (cause.kind) {
    case FailureKind::None: return std::u16string();
    case FailureKind::NoReply:
        if (cause.limit != TimeLimit::None)
            return WithValue(IDS_CAUSE_LIMIT_BASE + static_cast<int>(cause.limit), language, SecondsText(cause.value));
        // A NoReply without a time limit falls through to the generic text with its value.
        break;
    case FailureKind::TooLarge:
        return WithValue(IDS_CAUSE_BASE + static_cast<int>(cause.kind), language,
                         Ascii(std::to_string(cause.value / (1024 * 1024))));
    case FailureKind::AppListWrongType:
    case FailureKind::AppListMissing:
        return WithValue(IDS_CAUSE_BASE + static_cast<int>(cause.kind), language,
                         Ascii(AppListFieldKey(static_cast<AppListField>(cause.value))));
    default: break;
    }
    return WithValue(IDS_CAUSE_BASE + static_cast<int>(cause.kind), language, Ascii(std::to_string(cause.value)));
}
