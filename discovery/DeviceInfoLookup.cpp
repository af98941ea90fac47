#include "discovery/DeviceInfoLookup.h"

#include <memory>
#include <string>

#include "discovery/OstraLookup.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

namespace {

// The tracked comments and log lines keep the names they have always had,
// so that logs of every version read alike.
constexpr const char16_t* INFO_COMMENT = u"PrinterSearchOperation::GetDeviceInfo:pDeviceInfo";
constexpr const char16_t* INFO_TEMP_COMMENT = u"PrinterSearchOperation::GetDeviceInfo(): temp";
constexpr std::size_t SNMP_FIRST_BUFFER = 64;

int SnmpName(const char* address, const char* object, const char16_t* comment, char16_t (&out)[DEVICE_INFO_FIELD_SIZE])
{
    if (!address)
        return 0;
    std::size_t size = SNMP_FIRST_BUFFER;
    auto* buffer = static_cast<char*>(AllocMemWithComment(comment, size));
    if (!buffer)
        return 0;
    std::unique_ptr<SnmpGetResult> holder;
    int r = SnmpGetString(address, object, buffer, size, holder);
    if (r == -2) {
        FreeMemWithComment(comment, buffer);
        buffer = static_cast<char*>(AllocMemWithComment(comment, size));
        if (!buffer)
            return 0;
        r = SnmpGetString(address, object, buffer, size, holder);
    }
    int result = 0;
    if (r == 0) {
        std::u16string wide;
        if (AstringToWstring(std::string(buffer), wide)) {
            CopyToInfoField(out, wide);
            result = 1;
        }
    }
    FreeMemWithComment(comment, buffer);
    return result;
}

}  // namespace

int GetProductName(const char* address, char16_t (&productName)[DEVICE_INFO_FIELD_SIZE])
{
    return SnmpName(address, SNMP_OID_PRODUCT_NAME, u"PrinterSearchOperation::GetProductName: buffer", productName);
}

int GetDeviceName(const char* address, char16_t (&deviceName)[DEVICE_INFO_FIELD_SIZE])
{
    return SnmpName(address, SNMP_OID_DEVICE_NAME, u"PrinterSearchOperation::GetDeviceName: buffer", deviceName);
}

DeviceInfo* GetDeviceInfo(const char* address)
{
    if (!address)
        return nullptr;
    char16_t* temp = nullptr;
    if (AToW(address, &temp) > 0)
        WriteLog(u"Device IP: %s\n", static_cast<const char16_t*>(temp));
    if (temp)
        FreeMemWithComment(INFO_TEMP_COMMENT, temp);

    auto* info = static_cast<DeviceInfo*>(AllocMemWithComment(INFO_COMMENT, sizeof(DeviceInfo)));
    if (!info)
        return nullptr;
    std::u16string wideAddress;
    AstringToWstring(std::string(address), wideAddress);
    CopyToInfoField(info->address, wideAddress);

    std::u16string text;
    if (GetProductNameByOstra(wideAddress.c_str(), text)) {
        CopyToInfoField(info->productName, text);
        WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Product Name: %s\n",
                 InfoFieldText(info->productName));
        std::u16string name;
        if (GetNameByOstra(wideAddress.c_str(), name)) {
            CopyToInfoField(info->deviceName, name);
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Device Name: %s\n",
                     InfoFieldText(info->deviceName));
        } else {
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get device name by OSTRA\n");
        }
        return info;
    }

    WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get product name by OSTRA\n");
    if (GetProductName(address, info->productName)) {
        WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Product Name: %s\n",
                 InfoFieldText(info->productName));
        if (GetDeviceName(address, info->deviceName))
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Device Name: %s\n",
                     InfoFieldText(info->deviceName));
        else
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get device name by MIB\n");
        return info;
    }
    WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get product name by MIB\n");
    FreeMemWithComment(INFO_COMMENT, info);
    return nullptr;
}
