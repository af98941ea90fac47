#include "discovery/IdentifyVerdictText.h"

#include <cmath>
#include <cstdio>

#include "discovery/PrinterInfo.h"
#include "platform/CodePage.h"

const char kNotIdentifiedReason[] = "no answer by OSTRA or SNMP";

namespace {

std::string ModelText(const DeviceRecord& record)
{
    const std::string model =
        record.productName.empty() ? std::string("(no product name)") : "\"" + Utf16ToUtf8(record.productName) + "\"";
    return "the model " + model + " is not one this package supports";
}

std::string VersionsText(const DeviceRecord& record)
{
    std::string which;
    if (!(record.reportedTandrilVersion >= MIN_TANDRIL_VERSION))
        which = "platform version " + VersionText(record.reportedTandrilVersion, record.reportedTandrilVersionText) +
            " (needs " + VersionText(MIN_TANDRIL_VERSION) + " or later)";
    if (!(record.reportedNeridVersion >= MIN_NERID_VERSION)) {
        if (!which.empty())
            which += " and ";
        which += "command service version " +
            VersionText(record.reportedNeridVersion, record.reportedNeridVersionText) + " (needs " +
            VersionText(MIN_NERID_VERSION) + " or later)";
    }
    if (which.empty())
        which = "its versions";
    return "too old: " + which;
}

}  // namespace

const char* IdentifyVerdictName(IdentifyVerdict verdict)
{
    switch (verdict) {
    case IdentifyVerdict::Supported: return "supported";
    case IdentifyVerdict::UnsupportedModel: return "unsupported-model";
    case IdentifyVerdict::UnsupportedVersions: return "unsupported-versions";
    case IdentifyVerdict::NoServiceAnswer: return "no-service-answer";
    case IdentifyVerdict::NotIdentified: break;
    }
    return "not-identified";
}

std::string IdentifyVerdictText(const DeviceRecord& record)
{
    switch (record.verdict) {
    case IdentifyVerdict::Supported: return "supported";
    case IdentifyVerdict::UnsupportedModel: return ModelText(record);
    case IdentifyVerdict::UnsupportedVersions: return VersionsText(record);
    case IdentifyVerdict::NoServiceAnswer: return "its installer service did not answer";
    case IdentifyVerdict::NotIdentified: break;
    }
    return std::string("not identified (") + kNotIdentifiedReason + ")";
}

std::string VersionText(double version)
{
    if (!(version >= 0.0) || !std::isfinite(version))
        return "unknown";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", version);
    return buffer;
}

std::string VersionText(double version, const std::string& written)
{
    if (!(version >= 0.0) || written.empty())
        return VersionText(version);
    return written;
}
