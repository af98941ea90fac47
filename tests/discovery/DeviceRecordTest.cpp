// From an address to a device record: names, model filter, versions, and
// the tables that hold the records.
#include <gtest/gtest.h>

#include <cstring>

#include "discovery/DeviceRecord.h"
#include "discovery/FakeResponders.h"
#include "discovery/LookupWaits.h"
#include "discovery/PrinterInfo.h"
#include "discovery/PrinterSearchOperation.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Memory.h"

namespace {

using namespace vx::test;

DeviceInfo MakeInfo(const std::u16string& address, const std::u16string& product, const std::u16string& name)
{
    DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    CopyToInfoField(info.address, address);
    CopyToInfoField(info.productName, product);
    CopyToInfoField(info.deviceName, name);
    return info;
}

class DeviceRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSnmp();
        GetLookupWaits().ostraReplyMs = 200;
        GetLookupWaits().snmpAttemptMs = 100;
    }
    void TearDown() override { GetLookupWaits().Reset(); }

    DeviceRecordMap DeviceTable;  // fresh for every test
};

// Keeps what a search reports, in order.
class RecordingObserver : public DeviceSearchObserver {
public:
    void OnDeviceIdentified(const DeviceIdentification& device) override { seen.push_back(device); }
    std::vector<DeviceIdentification> seen;
};

TEST(ModelFilter, AcceptsVxButNotVxPro)
{
    struct Case {
        const char16_t* product;
        bool supported;
    } cases[] = {
        {u"vx-1234 series", true},
        {u"VX 5000", true},
        {u"Vx C3500", true},
        {u"Vx-PRO C5000", false},
        {u"vx-pro 3", false},
        {u"Printer", false},
        {u"", false},
        {u"V", false},
        {u"xVx", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportedModel(c.product), c.supported)
            << std::string(c.product, c.product + std::char_traits<char16_t>::length(c.product));
}

TEST(ModelFilter, ContainsNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(ContainsNoCase(u"ABC", u""));
    EXPECT_TRUE(ContainsNoCase(u"", u""));
    EXPECT_FALSE(ContainsNoCase(u"ab", u"abc"));
    EXPECT_TRUE(ContainsNoCase(u"xxAbCxx", u"aBc"));
    EXPECT_FALSE(ContainsNoCase(u"\u00C4", u"\u00E4"));  // not folded beyond A-Z
    EXPECT_FALSE(ContainsNoCase(u"[", u"{"));
}

TEST_F(DeviceRecordTest, VersionThresholdsDecideSupport)
{
    struct Case {
        const char* address;
        const char* tandril;
        const char* nerid;
        int supported;
    } cases[] = {
        {"127.13.5.1", "3.3", "3.4", 1}, {"127.13.5.2", "3.29", "3.4", 0}, {"127.13.5.3", "3.3", "3.39", 0},
        {"127.13.5.4", "10.0", "4", 1},  {"127.13.5.5", "abc", "3.4", 0},
    };
    for (const Case& c : cases) {
        FakeInstaller installer(c.address, c.tandril, c.nerid);
        std::u16string address(c.address, c.address + std::strlen(c.address));
        DeviceInfo info = MakeInfo(address, u"Vx C3500", u"Desk");
        DeviceRecordPtr record = BuildDeviceRecord(info);
        EXPECT_EQ(record->supported, c.supported) << c.address;
        EXPECT_EQ(record->client != nullptr, c.supported == 1) << c.address;
        EXPECT_EQ(record->deviceName, u"Desk");
        EXPECT_EQ(record->address, address);
        if (record->client) {
            EXPECT_EQ(record->client->m_dNeridVersion, std::atof(c.nerid));
        }
    }
}

TEST_F(DeviceRecordTest, UnsupportedModelGetsNoClientAndNoQuery)
{
    FakeInstaller installer("127.13.5.6", "3.5", "3.6");
    DeviceInfo info = MakeInfo(u"127.13.5.6", u"", u"");
    DeviceRecordPtr record = BuildDeviceRecord(info);
    EXPECT_EQ(record->supported, 0);
    EXPECT_EQ(record->client, nullptr);
    EXPECT_EQ(installer.EchoCount(), 0);
}

TEST_F(DeviceRecordTest, DeviceWithoutInstallerIsRejected)
{
    DeviceInfo info = MakeInfo(u"127.13.5.7", u"Vx C3500", u"");
    DeviceRecordPtr record = BuildDeviceRecord(info);
    EXPECT_EQ(record->supported, 0);
    EXPECT_EQ(record->client, nullptr);
}

TEST_F(DeviceRecordTest, UnknownAddressLeavesTheTableAlone)
{
    DeviceTable[u"127.13.6.9"] = DeviceRecordPtr(new DeviceRecord {u"old", u"Vx", u"127.13.6.9", 0, nullptr});
    DeviceRecordPtr record;
    EXPECT_EQ(GetPrinterInfoForAddress(DeviceTable, u"127.13.6.1", record), PrinterInfoResult::NotIdentified);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(DeviceTable.begin()->second->deviceName, u"old");
}

TEST_F(DeviceRecordTest, UnsupportedTypedAddressIsKeptForTheReport)
{
    auto ostra = StartOstraResponder("127.13.6.2", std::string("Printer"), std::string("Hall"));
    DeviceRecordPtr record;
    EXPECT_EQ(GetPrinterInfoForAddress(DeviceTable, u"127.13.6.2", record), PrinterInfoResult::Identified);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->supported, 0);
    EXPECT_EQ(record->client, nullptr);
    EXPECT_EQ(record->productName, u"Printer");
    EXPECT_EQ(DeviceTable.at(u"127.13.6.2"), record);
}

TEST_F(DeviceRecordTest, SnmpStandsInWhenOstraIsSilent)
{
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = "Vx C3500";
    config.values[SNMP_OID_DEVICE_NAME] = "Room 12";
    auto agent = StartSnmpAgent("127.13.6.3", config);
    FakeInstaller installer("127.13.6.3", "3.5", "3.6");
    DeviceRecordPtr record;
    EXPECT_EQ(GetPrinterInfoForAddress(DeviceTable, u"127.13.6.3", record), PrinterInfoResult::Identified);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->productName, u"Vx C3500");
    EXPECT_EQ(record->deviceName, u"Room 12");
    EXPECT_TRUE(record->IsSupported());
}

TEST_F(DeviceRecordTest, OstraProductWithoutNameDoesNotAskSnmp)
{
    auto ostra = StartOstraResponder("127.13.6.4", std::string("Vx C3500"), std::nullopt);
    SnmpAgentConfig config;
    config.values[SNMP_OID_DEVICE_NAME] = "from snmp";
    auto agent = StartSnmpAgent("127.13.6.4", config);
    DeviceInfo* info = PrinterSearchOperation::GetDeviceInfo("127.13.6.4");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(InfoFieldText(info->productName), u"Vx C3500");
    EXPECT_EQ(InfoFieldText(info->deviceName), u"");
    EXPECT_EQ(InfoFieldText(info->address), u"127.13.6.4");
    FreeMemWithComment(u"test", info);
    EXPECT_EQ(agent->RequestCount(), 0);
    EXPECT_EQ(PrinterSearchOperation::GetDeviceInfo(nullptr), nullptr);
}

TEST_F(DeviceRecordTest, SameAddressTwiceKeepsTheNewerRecord)
{
    FakeInstaller installer("127.13.6.5", "3.5", "3.6");
    DeviceInfo first = MakeInfo(u"127.13.6.5", u"Vx C3500", u"first");
    DeviceInfo second = MakeInfo(u"127.13.6.5", u"Vx C3500", u"second");

    // Into the page's map (and DeviceTable), then into DeviceTable alone. A
    // record destroyed twice shows up under the address sanitizer.
    DeviceRecordMap page;
    CPrinterInfo::CPrinterSearchFunc intoPage(&page, &DeviceTable);
    intoPage.OnDeviceFound(&first);
    intoPage.OnDeviceFound(&second);
    ASSERT_EQ(page.size(), 1u);
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(page.begin()->second, DeviceTable.begin()->second);
    EXPECT_EQ(page.begin()->second->deviceName, u"second");

    CPrinterInfo::CPrinterSearchFunc intoTable(&DeviceTable, &DeviceTable);
    intoTable.OnDeviceFound(&first);
    intoTable.OnDeviceFound(nullptr);
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(DeviceTable.begin()->second->deviceName, u"first");
}

TEST_F(DeviceRecordTest, UnsupportedDeviceFoundBySearchIsDropped)
{
    DeviceRecordMap page;
    CPrinterInfo::CPrinterSearchFunc func(&page, &DeviceTable);
    DeviceInfo info = MakeInfo(u"127.13.6.6", u"Vx-PRO C5000", u"");
    func.OnDeviceFound(&info);
    EXPECT_TRUE(page.empty());
    EXPECT_TRUE(DeviceTable.empty());
}

// The observer hears of every answer, kept or not, with the reason.
TEST_F(DeviceRecordTest, ObserverHearsEveryVerdict)
{
    FakeInstaller current("127.13.6.10", "3.5", "3.6");
    FakeInstaller old("127.13.6.11", "3.2", "3.4");
    DeviceInfo kept = MakeInfo(u"127.13.6.10", u"Vx C3500", u"kept");
    DeviceInfo tooOld = MakeInfo(u"127.13.6.11", u"Vx C3500", u"old");
    DeviceInfo pro = MakeInfo(u"127.13.6.12", u"Vx-PRO C5000", u"");
    DeviceInfo silent = MakeInfo(u"127.13.6.13", u"Vx C3500", u"");  // no installer service

    DeviceRecordMap page;
    RecordingObserver observer;
    CPrinterInfo::CPrinterSearchFunc func(&page, &DeviceTable, &observer);
    for (const DeviceInfo* info : {&kept, &tooOld, &pro, &silent})
        func.OnDeviceFound(info);
    func.OnDeviceNotIdentified(u"127.13.6.14");

    ASSERT_EQ(observer.seen.size(), 5u);
    const IdentifyVerdict expected[] = {IdentifyVerdict::Supported, IdentifyVerdict::UnsupportedVersions,
                                        IdentifyVerdict::UnsupportedModel, IdentifyVerdict::NoServiceAnswer,
                                        IdentifyVerdict::NotIdentified};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(observer.seen[i].verdict, expected[i]) << i;
    EXPECT_EQ(observer.seen[0].record, DeviceTable.at(u"127.13.6.10"));
    ASSERT_NE(observer.seen[1].record, nullptr);
    EXPECT_EQ(observer.seen[1].record->deviceName, u"old");
    EXPECT_TRUE(observer.seen[4].address == u"127.13.6.14");
    EXPECT_EQ(observer.seen[4].record, nullptr);
    EXPECT_EQ(DeviceTable.size(), 1u);  // only the supported one is kept
    EXPECT_EQ(page.size(), 1u);
}

// A device rejected for its versions loses its client but keeps what it
// reported, so a front end can say which version ruled it out.
TEST_F(DeviceRecordTest, RejectedVersionsStayOnTheRecord)
{
    FakeInstaller installer("127.13.5.8", "3.2", "3.4");
    DeviceRecordPtr record = BuildDeviceRecord(MakeInfo(u"127.13.5.8", u"Vx C3500", u"Desk"));
    EXPECT_EQ(record->client, nullptr);
    EXPECT_EQ(record->verdict, IdentifyVerdict::UnsupportedVersions);
    EXPECT_DOUBLE_EQ(record->reportedTandrilVersion, 3.2);
    EXPECT_DOUBLE_EQ(record->reportedNeridVersion, 3.4);

    FakeInstaller supported("127.13.5.9", "3.3", "3.4");
    record = BuildDeviceRecord(MakeInfo(u"127.13.5.9", u"Vx C3500", u"Desk"));
    EXPECT_EQ(record->verdict, IdentifyVerdict::Supported);
    EXPECT_DOUBLE_EQ(record->reportedTandrilVersion, 3.3);
    EXPECT_DOUBLE_EQ(record->reportedNeridVersion, 3.4);
}

TEST_F(DeviceRecordTest, SearchFillsBothMapsAndASecondSearchStartsEmpty)
{
    // One device on loopback answers the search's GetRequest and both
    // name lookups; the search object is pointed at it instead of the
    // broadcast address.
    PrinterSearchOperation& search = GetPrinterSearchOperation();
    search.m_nDestAddress = Ipv4("127.13.7.1");
    search.m_nRecvTimeoutMs = 100;

    DeviceRecordMap page;
    {
        SnmpAgentConfig config;
        config.values[SNMP_OID_PRODUCT_NAME] = "Vx C3500";
        auto agent = StartSnmpAgent("127.13.7.1", config);
        auto ostra = StartOstraResponder("127.13.7.1", std::string("Vx C3500"), std::string("Lobby"));
        FakeInstaller installer("127.13.7.1", "3.5", "3.6");
        EXPECT_EQ(StartDeviceSearch(DeviceTable, page), SearchResult::Finished);
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page.at(u"127.13.7.1"), DeviceTable.at(u"127.13.7.1"));
        EXPECT_EQ(page.at(u"127.13.7.1")->deviceName, u"Lobby");
        EXPECT_TRUE(page.at(u"127.13.7.1")->IsSupported());
    }
    search.m_nMaxPasses = 1;
    EXPECT_EQ(StartDeviceSearch(DeviceTable, page), SearchResult::Finished);
    EXPECT_TRUE(page.empty());
    EXPECT_TRUE(DeviceTable.empty());

    search.m_nDestAddress = IPV4_BROADCAST;
    search.m_nRecvTimeoutMs = 1000;
    search.m_nMaxPasses = 3;
    EXPECT_FALSE(CancelDeviceSearch());  // nothing running: no effect
}

}  // namespace
