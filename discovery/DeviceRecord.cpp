#include "discovery/DeviceRecord.h"

#include <cmath>
#include <memory>

#include "discovery/PrinterInfo.h"
#include "discovery/PrinterSearchOperation.h"
#include "foundation/Encoding.h"
#include "foundation/Memory.h"

DeviceRecordMap DeviceTable;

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

void ClearDeviceTable()
{
    for (auto& entry : DeviceTable)
        delete entry.second;
    DeviceTable.clear();
}

void PutDeviceRecord(DeviceRecordMap& table, DeviceRecord* record)
{
    if (!record)
        return;
    auto it = table.find(record->address);
    if (it != table.end()) {
        if (it->second != record)
            delete it->second;
        it->second = record;
    } else {
        table.emplace(record->address, record);
    }
}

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

DeviceRecord* BuildDeviceRecord(const DeviceInfo& info)
{
    auto record = std::make_unique<DeviceRecord>();
    record->deviceName = InfoFieldText(info.deviceName);
    record->productName = InfoFieldText(info.productName);
    record->address = InfoFieldText(info.address);
    if (!IsSupportedModel(record->productName))
        return record.release();

    record->client = std::make_unique<OVDevice>(record->address);
    OVDevice& client = *record->client;
    bool accepted = client.QueryAppStatus() == 0;
    if (accepted) {
        if (client.m_dTandrilVersion < 0)
            client.QueryAppStatus();
        accepted = !BelowThreshold(client.m_dTandrilVersion, MIN_TANDRIL_VERSION);
    }
    if (accepted) {
        if (client.m_dNeridVersion < 0)
            client.QueryAppStatus();
        accepted = !BelowThreshold(client.m_dNeridVersion, MIN_NERID_VERSION);
    }
    if (accepted)
        record->supported = 1;
    else
        record->client.reset();
    return record.release();
}

DeviceRecord* CPrinterInfo::GetPrinterInfo(const std::u16string& address, int& result)
{
    std::string narrow;
    DeviceInfo* info = nullptr;
    if (WstringToAstring(address, narrow))
        info = PrinterSearchOperation::GetDeviceInfo(narrow.c_str());
    if (!info) {
        result = -3;
        return nullptr;
    }
    DeviceRecord* record = BuildDeviceRecord(*info);
    FreeMemWithComment(u"CPrinterInfo::GetPrinterInfo:pDeviceInfo", info);
    return record;
}

void CPrinterInfo::CPrinterSearchFunc::OnDeviceFound(const DeviceInfo* info)
{
    if (!info || !m_pTargetMap)
        return;
    std::unique_ptr<DeviceRecord> built(BuildDeviceRecord(*info));
    if (built->supported == 0 || !built->client)
        return;  // unsupported devices found by the search are not kept
    DeviceRecord* record = built.release();

    DeviceRecord* older = nullptr;
    auto it = m_pTargetMap->find(record->address);
    if (it != m_pTargetMap->end()) {
        if (it->second != record) {
            older = it->second;
            delete older;
        }
        it->second = record;
    } else {
        m_pTargetMap->emplace(record->address, record);
    }
    if (m_pTargetMap == &DeviceTable)
        return;

    auto jt = DeviceTable.find(record->address);
    if (jt != DeviceTable.end()) {
        // The record replaced in targetMap may be this very one.
        if (jt->second != record && jt->second != older)
            delete jt->second;
        jt->second = record;
    } else {
        DeviceTable.emplace(record->address, record);
    }
}

void CPrinterInfo::CPrinterSearchFunc::OnSearchCompleted(int) {}

int GetPrinterInfoForAddress(const std::u16string& address, DeviceRecord*& record)
{
    int code = -1;
    DeviceRecord* made = CPrinterInfo::GetPrinterInfo(address, code);
    if (made) {
        PutDeviceRecord(DeviceTable, made);
        record = made;
    }
    return code;
}

int StartDeviceSearch(DeviceRecordMap& callerMap)
{
    PrinterSearchOperation& search = GetPrinterSearchOperation();
    // A second search while one runs would pull the tables from under it.
    if (search.IsSearchActive())
        return SEARCH_RESULT_NOT_STARTED;
    ClearDeviceTable();
    if (&callerMap != &DeviceTable)
        callerMap.clear();
    if (!search.SetCallback(std::make_unique<CPrinterInfo::CPrinterSearchFunc>(&callerMap)))
        return SEARCH_RESULT_NOT_STARTED;
    return search.StartSearch();
}

bool CancelDeviceSearch()
{
    return GetPrinterSearchOperation().CancelSearch();
}
