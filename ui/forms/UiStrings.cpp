/*
 * Keeps the wizard's language in one atomic, detected on first use unless already set, and turns
 * string-table entries into QString.
 */
#include "ui/forms/UiStrings.h"

#include <atomic>

namespace {
// -1: not chosen yet.
std::atomic<int> g_language {-1};
}  // namespace

Language UiLanguage()
{
    int value = g_language.load(std::memory_order_acquire);
    if (value < 0) {
        value = static_cast<int>(DetectUserLanguage());
        int expected = -1;
        // If another thread stored a language first, expected receives it, so all callers return
        // the same language.
        if (!g_language.compare_exchange_strong(expected, value, std::memory_order_acq_rel))
            value = expected;
    }
    return static_cast<Language>(value);
}

void SetUiLanguage(Language language)
{
    g_language.store(static_cast<int>(language), std::memory_order_release);
}

QString UiString(int id)
{
    return UiString(id, UiLanguage());
}

QString UiString(int id, Language language)
{
    return QString::fromUtf16(LoadStringText(id, language));
}
