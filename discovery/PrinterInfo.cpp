/*
 * Decides whether an identified device is supported. Its product name must contain an accepted
 * model text and none of the rejected ones, and then the device's app-status query must succeed
 * and report both versions at or above their minimums. The outcome lands in a DeviceRecord whose
 * verdict names the first test that failed. GetPrinterInfo and GetPrinterInfoForAddress wrap this
 * for a single address, and the latter also stores the record in a table.
 */
#include "discovery/PrinterInfo.h"

#include <cmath>
#include <memory>

#include "discovery/DeviceInfoLookup.h"
#include "foundation/Encoding.h"
#include "platform/CodePage.h"
#include "protocol/OVDevice.h"

namespace {

const char16_t* const ACCEPTED_MODELS[] = {u"Vx"};
const char16_t* const REJECTED_MODELS[] = {u"Vx-PRO"};

// Only ASCII capitals are folded; every other unit, accented letters included, is compared as it
// stands.
char16_t FoldUnit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string Fold(const std::u16string& s)
{
    std::u16string out(s);
    for (auto& c : out)
        c = FoldUnit(c);
    return out;
}

// NaN fails every threshold.
bool BelowThreshold(double value, double threshold)
{
    // Example: 3.29 against 3.3 is below, and so is an unknown version reported as a negative
    // number.
    return std::isnan(value) || value < threshold;
}

}  // namespace

bool ContainsNoCase(const std::u16string& text, const std::u16string& pattern)
{
    // A shorter text cannot hold the pattern, so both folds are skipped.
    if (text.size() < pattern.size())
        return false;
    return Fold(text).find(Fold(pattern)) != std::u16string::npos;
}

bool IsSupportedModel(const std::u16string& productName)
{
    bool supported = false;
    for (const char16_t* p : ACCEPTED_MODELS) {
        if (ContainsNoCase(productName, p)) {
            supported = true;
            break;
        }
    }
    // A rejected text overrides an accepted one: a product name holding Vx-PRO also holds Vx, yet
    // it ends up unsupported.
    if (supported) {
        for (const char16_t* q : REJECTED_MODELS)
            if (ContainsNoCase(productName, q))
                supported = false;
    }
    return supported;
}

DeviceRecord BuildDeviceRecord(const DeviceInfo& info)
{
    DeviceRecord record;
    record.address = info.address;
    record.deviceName = info.deviceName;
    record.productName = info.productName;
    // Product names arrive as UTF-8 and are compared as UTF-16; an unsupported model returns
    // without any query to the device.
    if (!IsSupportedModel(Utf8ToUtf16(record.productName))) {
        record.verdict = IdentifyVerdict::UnsupportedModel;
        return record;
    }

    OVDevice client(record.address.ToU16String());
    AppStatusReply reply = client.QueryAppStatus();
    IdentifyVerdict verdict = IdentifyVerdict::Supported;
    // A failed query ends the checks, and the client's last cause is kept so a front end can
    // report it.
    if (reply.result != CommandResult::Success) {
        verdict = IdentifyVerdict::NoServiceAnswer;
        record.cause = client.LastCause();
    }
    if (verdict == IdentifyVerdict::Supported) {
        // A negative version was not reported. The query is repeated once before the threshold
        // test, and the newer reply replaces the whole earlier one.
        if (reply.status.tandrilVersion < 0)
            reply = client.QueryAppStatus();
        if (BelowThreshold(reply.status.tandrilVersion, MIN_TANDRIL_VERSION))
            verdict = IdentifyVerdict::UnsupportedVersions;
    }
    if (verdict == IdentifyVerdict::Supported) {
        // The same single retry applies to the second version; a value that stays negative fails
        // its threshold.
        if (reply.status.neridVersion < 0)
            reply = client.QueryAppStatus();
        if (BelowThreshold(reply.status.neridVersion, MIN_NERID_VERSION))
            verdict = IdentifyVerdict::UnsupportedVersions;
    }
    // Kept also for a rejected device, so a front end can say which version
    // ruled it out.
    record.tandrilVersion = reply.status.tandrilVersion;
    record.neridVersion = reply.status.neridVersion;
    record.tandrilVersionText = reply.status.tandrilVersionText;
    record.neridVersionText = reply.status.neridVersionText;
    record.verdict = verdict;
    return record;
}

std::optional<DeviceRecord> CPrinterInfo::GetPrinterInfo(Ipv4Address address, PrinterInfoResult& result)
{
    const std::optional<DeviceInfo> info = GetDeviceInfo(address.ToString().c_str());
    // result is written only on this path, so callers preset it to Identified, as
    // GetPrinterInfoForAddress does.
    if (!info) {
        result = PrinterInfoResult::NotIdentified;
        return std::nullopt;
    }
    return BuildDeviceRecord(*info);
}

PrinterInfoResult GetPrinterInfoForAddress(DeviceRecordMap& deviceTable, Ipv4Address address,
                                           std::optional<DeviceRecord>& record)
{
    PrinterInfoResult code = PrinterInfoResult::Identified;
    std::optional<DeviceRecord> made = CPrinterInfo::GetPrinterInfo(address, code);
    if (made) {
        // The table gets a copy before the record is moved into the caller's optional.
        PutDeviceRecord(deviceTable, *made);
        record = std::move(made);
    }
    return code;
}
