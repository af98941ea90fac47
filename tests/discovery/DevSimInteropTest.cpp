// Identification of a simulated device (vxdevsim): OSTRA and SNMP as the
// simulator speaks them, including its malformed replies.
#include <gtest/gtest.h>

#include "discovery/LookupWaits.h"
#include "discovery/PrinterInfo.h"
#include "discovery/SnmpLookup.h"
#include "support/DevSimProcess.h"

namespace {

using vx::test::DevSimProcess;
using vx::test::DevSimProfile;

// The lookup waits are global settings. SetUp shortens them so fallbacks stay quick, and TearDown
// restores them for other tests.
class DevSimInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSnmp();
        GetLookupWaits().ostraReplyMs = 500;
        GetLookupWaits().snmpAttemptMs = 300;
    }
    void TearDown() override { GetLookupWaits().Reset(); }

    // Identifies the address; the record or null.
    std::optional<DeviceRecord> Identify(const std::string& address)
    {
        std::optional<DeviceRecord> record;
        // The parse result is dereferenced, so `address` must be valid IPv4 text.
        const PrinterInfoResult code = GetPrinterInfoForAddress(DeviceTable, *Ipv4Address::Parse(address), record);
        // The result code and the presence of a record must always agree.
        EXPECT_EQ(code, record ? PrinterInfoResult::Identified : PrinterInfoResult::NotIdentified);
        return record;
    }

    DeviceRecordMap DeviceTable;  // fresh for every test
};

TEST_F(DevSimInteropTest, NamesByOstraInTheirCodeSet)
{
    DevSimProfile profile;
    profile.deviceName = "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA";  // 打印机
    // With code set 33, the name comes back in the record as the same UTF-8 bytes.
    profile.extra["ostra"]["codeSet"] = 33;
    DevSimProcess device("127.13.8.1", profile);
    std::optional<DeviceRecord> record = Identify("127.13.8.1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->productName, "Vx C3500");
    EXPECT_EQ(record->deviceName, "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA");
    EXPECT_TRUE(record->IsSupported());
    // OSTRA supplied both names, so no SNMP request reached the device.
    EXPECT_EQ(device.Record()["snmp"].size(), 0u);
}

TEST_F(DevSimInteropTest, MalformedOstraRepliesFallBackToSnmp)
{
    struct Case {
        const char* address;
        const char* fault;
    } cases[] = {{"127.13.8.2", "badCount"}, {"127.13.8.3", "oversize"}, {"127.13.8.4", "wrongAttribute"}};
    for (const Case& c : cases) {
        DevSimProfile profile;
        profile.extra["ostra"]["fault"] = c.fault;
        profile.deviceName = "by snmp";
        DevSimProcess device(c.address, profile);
        std::optional<DeviceRecord> record = Identify(c.address);
        ASSERT_TRUE(record) << c.fault;
        EXPECT_EQ(record->productName, "Vx C3500") << c.fault;
        EXPECT_EQ(record->deviceName, "by snmp") << c.fault;
        const Json::Value seen = device.Record();
        EXPECT_EQ(seen["ostra"].size(), 1u) << c.fault;  // product name only, then SNMP
        // SNMP is asked twice after OSTRA fails.
        EXPECT_EQ(seen["snmp"].size(), 2u) << c.fault;
    }
}

TEST_F(DevSimInteropTest, NeitherProtocolAnswering)
{
    DevSimProfile profile;
    profile.extra["ostra"]["enabled"] = false;
    profile.extra["snmp"]["fault"] = "silent";
    DevSimProcess device("127.13.8.5", profile);
    // When neither protocol answers, the lookup gives no record and adds nothing to the table.
    EXPECT_FALSE(Identify("127.13.8.5"));
    EXPECT_TRUE(DeviceTable.empty());
}

}  // namespace
