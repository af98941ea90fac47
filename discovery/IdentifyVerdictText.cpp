/*
 * Turns a DeviceRecord's verdict into text: a fixed hyphenated name per verdict, and a sentence in
 * the requested language for the unsupported cases. Version numbers are shown from the recorded
 * text when there is some, otherwise formatted from the double, with "unknown" for invalid values.
 */
#include "discovery/IdentifyVerdictText.h"

#include <cmath>
#include <cstdio>

#include "discovery/PrinterInfo.h"

const char kNotIdentifiedReason[] = "no answer by OSTRA or SNMP";

namespace {

std::string ModelText(const DeviceRecord& record, Language language)
{
    const std::string model = record.productName.empty() ? LocalText(IDS_VERDICT_NO_PRODUCT_NAME, language)
                                                         : "\"" + record.productName + "\"";
    return LocalText(IDS_VERDICT_MODEL, language, {model});
}

std::string VersionsText(const DeviceRecord& record, Language language)
{
    std::string which;
    // The negated >= also treats a NaN version as too old, since NaN compares false; both lines
    // can appear, joined by the "and" text.
    if (!(record.tandrilVersion >= MIN_TANDRIL_VERSION))
        which = LocalText(IDS_VERDICT_PLATFORM_VERSION, language,
                          {VersionText(record.tandrilVersion, record.tandrilVersionText),
                           VersionText(MIN_TANDRIL_VERSION)});
    if (!(record.neridVersion >= MIN_NERID_VERSION)) {
        if (!which.empty())
            which += LocalText(IDS_VERDICT_AND, language);
        which += LocalText(IDS_VERDICT_SERVICE_VERSION, language,
                           {VersionText(record.neridVersion, record.neridVersionText),
                            VersionText(MIN_NERID_VERSION)});
    }
    // When both versions pass the checks despite the verdict, a general phrase about its versions
    // is used instead.
    if (which.empty())
        which = LocalText(IDS_VERDICT_ITS_VERSIONS, language);
    return LocalText(IDS_VERDICT_TOO_OLD, language, {which});
}

}  // namespace

const char* IdentifyVerdictName(IdentifyVerdict verdict)
{
    switch (verdict) {
    case IdentifyVerdict::Supported: return "supported";
    case IdentifyVerdict::UnsupportedModel: return "unsupported-model";
    case IdentifyVerdict::UnsupportedVersions: return "unsupported-versions";
    case IdentifyVerdict::NoServiceAnswer: return "no-service-answer";
    // NotIdentified, and any value outside the listed verdicts, falls through to "not-identified".
    case IdentifyVerdict::NotIdentified: break;
    }
    return "not-identified";
}

std::string IdentifyVerdictText(const DeviceRecord& record)
{
    return IdentifyVerdictText(record, Language::English);
}

std::string IdentifyVerdictText(const DeviceRecord& record, Language language)
{
    switch (record.verdict) {
    // The Supported and NotIdentified texts are fixed English whatever language is asked for.
    case IdentifyVerdict::Supported: return "supported";
    case IdentifyVerdict::UnsupportedModel: return ModelText(record, language);
    case IdentifyVerdict::UnsupportedVersions: return VersionsText(record, language);
    case IdentifyVerdict::NoServiceAnswer: return LocalText(IDS_VERDICT_NO_SERVICE_ANSWER, language);
    case IdentifyVerdict::NotIdentified: break;
    }
    return std::string("not identified (") + kNotIdentifiedReason + ")";
}

std::string VersionText(double version)
{
    // Negative, NaN and infinite values give "unknown". %.15g drops trailing zeros: 2.5 gives
    // "2.5" and 3.0 gives "3".
    if (!(version >= 0.0) || !std::isfinite(version))
        return "unknown";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", version);
    return buffer;
}

std::string VersionText(double version, const std::string& written)
{
    // The written form wins whenever the number is not negative or NaN; for example, 3.1 written
    // as "3.10" shows "3.10".
    if (!(version >= 0.0) || written.empty())
        return VersionText(version);
    return written;
}
