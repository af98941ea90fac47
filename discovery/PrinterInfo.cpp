#include "discovery/PrinterInfo.h"

#include <cmath>
#include <memory>

#include "discovery/DeviceInfoLookup.h"
#include "foundation/Encoding.h"
#include "foundation/Memory.h"

namespace {

const char16_t* const ACCEPTED_MODELS[] = {u"Vx"};
const char16_t* const REJECTED_MODELS[] = {u"Vx-PRO"};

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
    return std::isnan(value) || value < threshold;
}

}  // namespace

bool ContainsNoCase(const std::u16string& text, const std::u16string& pattern)
{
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
    if (supported) {
        for (const char16_t* q : REJECTED_MODELS)
            if (ContainsNoCase(productName, q))
                supported = false;
    }
    return supported;
}

DeviceRecordPtr BuildDeviceRecord(const DeviceInfo& info)
{
    auto record = std::make_shared<DeviceRecord>();
    record->deviceName = InfoFieldText(info.deviceName);
    record->productName = InfoFieldText(info.productName);
    record->address = InfoFieldText(info.address);
    if (!IsSupportedModel(record->productName)) {
        record->verdict = IdentifyVerdict::UnsupportedModel;
        return record;
    }

    record->client = std::make_unique<OVDevice>(record->address);
    OVDevice& client = *record->client;
    IdentifyVerdict verdict = IdentifyVerdict::Supported;
    if (client.QueryAppStatus() != CommandResult::Success) {
        verdict = IdentifyVerdict::NoServiceAnswer;
        record->cause = client.LastCause();
    }
    if (verdict == IdentifyVerdict::Supported) {
        if (client.m_dTandrilVersion < 0)
            client.QueryAppStatus();
        if (BelowThreshold(client.m_dTandrilVersion, MIN_TANDRIL_VERSION))
            verdict = IdentifyVerdict::UnsupportedVersions;
    }
    if (verdict == IdentifyVerdict::Supported) {
        if (client.m_dNeridVersion < 0)
            client.QueryAppStatus();
        if (BelowThreshold(client.m_dNeridVersion, MIN_NERID_VERSION))
            verdict = IdentifyVerdict::UnsupportedVersions;
    }
    // Kept also for a rejected device, whose client goes, so a front end
    // can say which version ruled it out.
    record->reportedTandrilVersion = client.m_dTandrilVersion;
    record->reportedNeridVersion = client.m_dNeridVersion;
    record->reportedTandrilVersionText = client.m_strTandrilVersionText;
    record->reportedNeridVersionText = client.m_strNeridVersionText;
    record->verdict = verdict;
    if (verdict == IdentifyVerdict::Supported)
        record->supported = 1;
    else
        record->client.reset();
    return record;
}

DeviceRecordPtr CPrinterInfo::GetPrinterInfo(const std::u16string& address, PrinterInfoResult& result)
{
    std::string narrow;
    DeviceInfo* info = nullptr;
    if (WstringToAstring(address, narrow))
        info = GetDeviceInfo(narrow.c_str());
    if (!info) {
        result = PrinterInfoResult::NotIdentified;
        return nullptr;
    }
    DeviceRecordPtr record = BuildDeviceRecord(*info);
    FreeMemWithComment(u"CPrinterInfo::GetPrinterInfo:pDeviceInfo", info);
    return record;
}

PrinterInfoResult GetPrinterInfoForAddress(DeviceRecordMap& deviceTable, const std::u16string& address,
                                           DeviceRecordPtr& record)
{
    PrinterInfoResult code = PrinterInfoResult::Identified;
    DeviceRecordPtr made = CPrinterInfo::GetPrinterInfo(address, code);
    if (made) {
        PutDeviceRecord(deviceTable, made);
        record = made;
    }
    return code;
}
