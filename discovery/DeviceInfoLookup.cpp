/*
 * Identifies one address by reading its product and device names, by OSTRA first and by SNMP
 * string reads only when OSTRA gives no product name. GetDeviceInfo logs the address, lets
 * ReadNames fill both names, then parses the address and stores both names as UTF-8 in a
 * DeviceInfo. Every name passes through NameText, so it stops at its first zero and is cut to
 * kMaxNameUnits.
 */
#include "discovery/DeviceInfoLookup.h"

#include <memory>
#include <string>

#include "discovery/OstraLookup.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "platform/CodePage.h"

namespace {

// The tracked comments and log lines keep the names they have always had,
// so that logs of every version read alike.
constexpr const char16_t* INFO_TEMP_COMMENT = u"PrinterSearchOperation::GetDeviceInfo(): temp";
// The starting size of the SNMP read buffer; a longer reply goes through the single retry in
// SnmpName.
constexpr std::size_t SNMP_FIRST_BUFFER = 64;

// A name as the identification keeps it: up to its first zero, cut to
// kMaxNameUnits.
std::u16string NameText(const std::u16string& text)
{
    return LimitNameUnits(text.substr(0, text.find(u'\0')));
}

// Returns 1 only when a read returns 0 and the buffer converts to UTF-16. A null address, a failed
// allocation, a second -2 or any other code returns 0 and leaves out unchanged.
int SnmpName(const char* address, const char* object, const char16_t* comment, std::u16string& out)
{
    if (!address)
        return 0;
    std::size_t size = SNMP_FIRST_BUFFER;
    auto* buffer = static_cast<char*>(AllocMemWithComment(comment, size));
    if (!buffer)
        return 0;
    std::unique_ptr<SnmpGetResult> holder;
    int r = SnmpGetString(address, object, buffer, size, holder);
    // On -2 the buffer is freed, allocated again at the current size, and read once more; there is
    // no further retry.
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
        // The text is taken up to the buffer's first zero.
        if (AstringToWstring(std::string(buffer), wide)) {
            out = NameText(wide);
            result = 1;
        }
    }
    FreeMemWithComment(comment, buffer);
    return result;
}

// The product name, then the device name, by OSTRA or else by SNMP; false
// without a product name.
bool ReadNames(const char* address, const std::u16string& wideAddress, std::u16string& product, std::u16string& name)
{
    std::u16string text;
    // Once OSTRA gives a product name, the device name is tried only by OSTRA. If that fails, the
    // function still returns true and name stays as it was.
    if (GetProductNameByOstra(wideAddress.c_str(), text)) {
        product = NameText(text);
        WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Product Name: %s\n", product);
        if (GetNameByOstra(wideAddress.c_str(), text)) {
            name = NameText(text);
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Device Name: %s\n", name);
        } else {
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get device name by OSTRA\n");
        }
        return true;
    }
    WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get product name by OSTRA\n");
    // SNMP is reached only when OSTRA gave no product name; here too a missing device name does
    // not make the result fail.
    if (GetProductName(address, product)) {
        WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Product Name: %s\n", product);
        if (GetDeviceName(address, name))
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Printer Device Name: %s\n", name);
        else
            WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get device name by MIB\n");
        return true;
    }
    WriteLog(u"PrinterSearchOperation::GetDeviceInfo():Failed to get product name by MIB\n");
    return false;
}

}  // namespace

int GetProductName(const char* address, std::u16string& productName)
{
    return SnmpName(address, SNMP_OID_PRODUCT_NAME, u"PrinterSearchOperation::GetProductName: buffer", productName);
}

int GetDeviceName(const char* address, std::u16string& deviceName)
{
    return SnmpName(address, SNMP_OID_DEVICE_NAME, u"PrinterSearchOperation::GetDeviceName: buffer", deviceName);
}

std::optional<DeviceInfo> GetDeviceInfo(const char* address)
{
    if (!address)
        return std::nullopt;
    char16_t* temp = nullptr;
    if (AToW(address, &temp) > 0)
        WriteLog(u"Device IP: %s\n", static_cast<const char16_t*>(temp));
    if (temp)
        FreeMemWithComment(INFO_TEMP_COMMENT, temp);

    std::u16string wideAddress;
    AstringToWstring(std::string(address), wideAddress);
    std::u16string product;
    std::u16string name;
    // Without a product name from either source there is no result, and the device name is never
    // read.
    if (!ReadNames(address, wideAddress, product, name))
        return std::nullopt;
    // Only a dotted address can answer, so one that is not never gets here.
    const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(std::string(address));
    if (!parsed)
        return std::nullopt;
    // A device name that was not obtained stays empty, while productName holds the text that was
    // read.
    return DeviceInfo {*parsed, Utf16ToUtf8(name), Utf16ToUtf8(product)};
}
