#pragma once
// A failure's cause in words, from the string table: "connection refused",
// "no reply within 120 s (HttpRequestTimeout)", "device end code 7".
#include <string>

#include "foundation/StringTable.h"
#include "platform/FailureCause.h"

// "" for FailureKind::None.
std::u16string CauseText(const FailureCause& cause, Language language);
// "120", "0.5": milliseconds as seconds, with one decimal only when needed.
std::u16string SecondsText(int64_t milliseconds);
