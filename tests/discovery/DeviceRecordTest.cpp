// From an address to a device record: names, model filter, versions, and
// the tables that hold the records.
#include <gtest/gtest.h>

#include <cstring>

#include "discovery/DeviceInfoLookup.h"
#include "discovery/DeviceRecord.h"
#include "discovery/FakeResponders.h"
#include "discovery/LookupWaits.h"
#include "discovery/PrinterInfo.h"
#include "discovery/NetworkSearch.h"
#include "discovery/SnmpLookup.h"

namespace {

using namespace vx::test;

// Dereferences the parse result, so only valid address literals may be passed.
Ipv4Address A(const char* text)
{
    return *Ipv4Address::Parse(text);
}

// DeviceInfo takes the name before the product, while MakeInfo takes them in the other order.
DeviceInfo MakeInfo(const char* address, const std::string& product, const std::string& name)
{
    return DeviceInfo {A(address), name, product};
}

class DeviceRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSnmp();
        // Short waits keep lookups that get no answer quick.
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

// "xVx" passes, so the match is case-insensitive anywhere in the text; any "vx-pro" spelling is
// rejected, and "V" is too short to contain "vx".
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
    // Ä and ä differ only in case, but fall outside A-Z.
    EXPECT_FALSE(ContainsNoCase(u"\u00C4", u"\u00E4"));  // not folded beyond A-Z
    // '[' and '{' differ by the same bit as 'A' and 'a', but they are not letters, so they are not
    // folded.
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
        const DeviceRecord record = BuildDeviceRecord(MakeInfo(c.address, "Vx C3500", "Desk"));
        EXPECT_EQ(record.IsSupported(), c.supported == 1) << c.address;
        EXPECT_EQ(record.deviceName, "Desk");
        EXPECT_EQ(record.address, A(c.address));
        if (record.IsSupported()) {
            // The stored version is the text read as a double, so "4" gives 4.0.
            EXPECT_EQ(record.neridVersion, std::atof(c.nerid));
        }
    }
}

TEST_F(DeviceRecordTest, UnsupportedModelGetsNoClientAndNoQuery)
{
    FakeInstaller installer("127.13.5.6", "3.5", "3.6");
    const DeviceRecord record = BuildDeviceRecord(MakeInfo("127.13.5.6", "", ""));
    EXPECT_FALSE(record.IsSupported());
    EXPECT_EQ(record.verdict, IdentifyVerdict::UnsupportedModel);
    // An unsupported product never reaches the installer service.
    EXPECT_EQ(installer.EchoCount(), 0);
}

TEST_F(DeviceRecordTest, DeviceWithoutInstallerIsRejected)
{
    // No FakeInstaller answers at this address.
    const DeviceRecord record = BuildDeviceRecord(MakeInfo("127.13.5.7", "Vx C3500", ""));
    EXPECT_FALSE(record.IsSupported());
    EXPECT_EQ(record.verdict, IdentifyVerdict::NoServiceAnswer);
}

TEST_F(DeviceRecordTest, UnknownAddressLeavesTheTableAlone)
{
    // A record at another address must survive a failed lookup; the failed address is not added
    // either.
    DeviceRecord& old = DeviceTable[A("127.13.6.9")];
    old.deviceName = "old";
    old.productName = "Vx";
    old.address = A("127.13.6.9");
    std::optional<DeviceRecord> record;
    EXPECT_EQ(GetPrinterInfoForAddress(DeviceTable, A("127.13.6.1"), record), PrinterInfoResult::NotIdentified);
    EXPECT_FALSE(record);
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(DeviceTable.begin()->second.deviceName, "old");
}

TEST_F(DeviceRecordTest, UnsupportedTypedAddressIsKeptForTheReport)
{
    // Only OSTRA answers, with a product outside the model filter. The lookup still reports
    // Identified and stores the unsupported record.
    auto ostra = StartOstraResponder("127.13.6.2", std::string("Printer"), std::string("Hall"));
    std::optional<DeviceRecord> record;
    EXPECT_EQ(GetPrinterInfoForAddress(DeviceTable, A("127.13.6.2"), record), PrinterInfoResult::Identified);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->IsSupported());
    EXPECT_EQ(record->productName, "Printer");
    EXPECT_EQ(DeviceTable.at(A("127.13.6.2")), *record);
}

TEST_F(DeviceRecordTest, SnmpStandsInWhenOstraIsSilent)
{
    // No OSTRA responder is started, so both names must come from SNMP.
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = "Vx C3500";
    config.values[SNMP_OID_DEVICE_NAME] = "Room 12";
    auto agent = StartSnmpAgent("127.13.6.3", config);
    FakeInstaller installer("127.13.6.3", "3.5", "3.6");
    std::optional<DeviceRecord> record;
    EXPECT_EQ(GetPrinterInfoForAddress(DeviceTable, A("127.13.6.3"), record), PrinterInfoResult::Identified);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->productName, "Vx C3500");
    EXPECT_EQ(record->deviceName, "Room 12");
    EXPECT_TRUE(record->IsSupported());
}

TEST_F(DeviceRecordTest, OstraProductWithoutNameDoesNotAskSnmp)
{
    auto ostra = StartOstraResponder("127.13.6.4", std::string("Vx C3500"), std::nullopt);
    SnmpAgentConfig config;
    config.values[SNMP_OID_DEVICE_NAME] = "from snmp";
    auto agent = StartSnmpAgent("127.13.6.4", config);
    const std::optional<DeviceInfo> info = GetDeviceInfo("127.13.6.4");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productName, "Vx C3500");
    EXPECT_EQ(info->deviceName, "");
    EXPECT_EQ(info->address, A("127.13.6.4"));
    // OSTRA supplied a product, so SNMP is not asked even though the name stayed empty.
    EXPECT_EQ(agent->RequestCount(), 0);
    // A null address text gives no info.
    EXPECT_FALSE(GetDeviceInfo(nullptr));
}

// A name keeps at most 259 UTF-16 units and never half a character.
TEST(DeviceInfoName, CutAt259UnitsBetweenCharacters)
{
    // U+1F5A8 lies outside the Basic Multilingual Plane, so it takes a surrogate pair.
    const std::u16string pair = u"\U0001F5A8";  // two units
    struct Case {
        std::u16string text;
        std::u16string kept;
    } const cases[] = {
        {std::u16string(259, u'a'), std::u16string(259, u'a')},
        {std::u16string(260, u'a'), std::u16string(259, u'a')},
        {std::u16string(257, u'a') + pair, std::u16string(257, u'a') + pair},
        {std::u16string(257, u'a') + pair + u"b", std::u16string(257, u'a') + pair},
        {std::u16string(258, u'a') + pair, std::u16string(258, u'a')},  // the pair would straddle the limit
        {std::u16string(258, u'a') + pair + u"b", std::u16string(258, u'a')},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitNameUnits(c.text), c.kept) << c.text.size();
}

// What a search's source hands on for an identified device, and for one
// that gave no name.
void Found(NetworkSearch& search, DeviceRecordMap& table, const DeviceInfo& info)
{
    // Builds the record, which queries the installer, and hands the search the address, record and
    // verdict.
    const DeviceRecord record = BuildDeviceRecord(info);
    search.Record({record.address, record, record.verdict}, table);
}

void NotIdentified(NetworkSearch& search, DeviceRecordMap& table, Ipv4Address address)
{
    // An unnamed device reaches the search with no record at all.
    search.Record({address, std::nullopt, IdentifyVerdict::NotIdentified}, table);
}

TEST_F(DeviceRecordTest, SameAddressTwiceKeepsTheNewerRecord)
{
    FakeInstaller installer("127.13.6.5", "3.5", "3.6");
    // The search is never run; the helpers feed Record directly.
    NetworkSearch search(SearchSource::Broadcast());
    Found(search, DeviceTable, MakeInfo("127.13.6.5", "Vx C3500", "first"));
    Found(search, DeviceTable, MakeInfo("127.13.6.5", "Vx C3500", "second"));
    const DeviceRecordMap found = search.Findings().found;
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(found.begin()->second, DeviceTable.begin()->second);
    // The second record for the address replaces the first in both the findings and the table.
    EXPECT_EQ(found.begin()->second.deviceName, "second");
    EXPECT_TRUE(search.Findings().leftOut.empty());
}

// What the search leaves out it keeps, one entry per address with the
// verdict that ruled the device out; the observer hears of every answer,
// kept or not, as it comes.
TEST_F(DeviceRecordTest, LeftOutDevicesKeepTheirReasons)
{
    FakeInstaller current("127.13.6.10", "3.5", "3.6");
    FakeInstaller old("127.13.6.11", "3.2", "3.4");
    DeviceInfo kept = MakeInfo("127.13.6.10", "Vx C3500", "kept");
    DeviceInfo tooOld = MakeInfo("127.13.6.11", "Vx C3500", "old");
    DeviceInfo pro = MakeInfo("127.13.6.12", "Vx-PRO C5000", "");
    DeviceInfo silent = MakeInfo("127.13.6.13", "Vx C3500", "");  // no installer service
    DeviceInfo proLater = MakeInfo("127.13.6.14", "Vx-PRO C5000", "named at last");

    RecordingObserver observer;
    NetworkSearch search(SearchSource::Broadcast(), &observer);
    // The calls are made in this order because the observer's list is checked entry by entry.
    for (const DeviceInfo* info : {&kept, &tooOld, &pro, &silent})
        Found(search, DeviceTable, *info);
    // Unnamed first, identified later: the later verdict stands.
    NotIdentified(search, DeviceTable, A("127.13.6.14"));
    Found(search, DeviceTable, proLater);
    NotIdentified(search, DeviceTable, A("127.13.6.15"));
    // A kept device that answers again and fails stays kept.
    NotIdentified(search, DeviceTable, A("127.13.6.10"));

    // There is one verdict per Record call, eight in all, in call order, including the repeated
    // failure at 127.13.6.10.
    const IdentifyVerdict heard[] = {IdentifyVerdict::Supported,        IdentifyVerdict::UnsupportedVersions,
                                     IdentifyVerdict::UnsupportedModel, IdentifyVerdict::NoServiceAnswer,
                                     IdentifyVerdict::NotIdentified,    IdentifyVerdict::UnsupportedModel,
                                     IdentifyVerdict::NotIdentified,    IdentifyVerdict::NotIdentified};
    ASSERT_EQ(observer.seen.size(), std::size(heard));
    for (std::size_t i = 0; i < std::size(heard); ++i)
        EXPECT_EQ(observer.seen[i].verdict, heard[i]) << i;
    // The first report carries the same record that was stored in the table.
    ASSERT_TRUE(observer.seen[0].record);
    EXPECT_EQ(*observer.seen[0].record, DeviceTable.at(A("127.13.6.10")));

    struct Expected {
        const char* address;
        IdentifyVerdict verdict;
        const char* deviceName;  // null: no record
    } const expected[] = {
        {"127.13.6.11", IdentifyVerdict::UnsupportedVersions, "old"},
        {"127.13.6.12", IdentifyVerdict::UnsupportedModel, ""},
        {"127.13.6.13", IdentifyVerdict::NoServiceAnswer, ""},
        {"127.13.6.14", IdentifyVerdict::UnsupportedModel, "named at last"},
        {"127.13.6.15", IdentifyVerdict::NotIdentified, nullptr},
    };
    const std::vector<DeviceIdentification> leftOut = search.Findings().leftOut;
    ASSERT_EQ(leftOut.size(), std::size(expected));
    for (std::size_t i = 0; i < leftOut.size(); ++i) {
        EXPECT_EQ(leftOut[i].address, A(expected[i].address)) << i;
        EXPECT_EQ(leftOut[i].verdict, expected[i].verdict) << i;
        ASSERT_EQ(leftOut[i].record.has_value(), expected[i].deviceName != nullptr) << i;
        if (leftOut[i].record) {
            EXPECT_EQ(leftOut[i].record->deviceName, expected[i].deviceName) << i;
            EXPECT_FALSE(leftOut[i].record->IsSupported()) << i;
        }
    }
    // Only the supported device is kept in a table.
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(search.Findings().found, DeviceTable);
}

// A device rejected for its versions keeps what it reported, so a front
// end can say which version ruled it out.
TEST_F(DeviceRecordTest, RejectedVersionsStayOnTheRecord)
{
    // Tandril 3.2 is below what 3.3 passes, yet both reported versions stay on the record.
    FakeInstaller installer("127.13.5.8", "3.2", "3.4");
    DeviceRecord record = BuildDeviceRecord(MakeInfo("127.13.5.8", "Vx C3500", "Desk"));
    EXPECT_EQ(record.verdict, IdentifyVerdict::UnsupportedVersions);
    EXPECT_DOUBLE_EQ(record.tandrilVersion, 3.2);
    EXPECT_DOUBLE_EQ(record.neridVersion, 3.4);

    FakeInstaller supported("127.13.5.9", "3.3", "3.4");
    record = BuildDeviceRecord(MakeInfo("127.13.5.9", "Vx C3500", "Desk"));
    EXPECT_EQ(record.verdict, IdentifyVerdict::Supported);
    EXPECT_DOUBLE_EQ(record.tandrilVersion, 3.3);
    EXPECT_DOUBLE_EQ(record.neridVersion, 3.4);
}

// Each search owns what it found: the second search starts from an empty
// DeviceTable, and the results of one never land in the other's lists.
TEST_F(DeviceRecordTest, SearchesShareNothing)
{
    // Each search is pointed at one device on loopback (instead of the
    // broadcast address) that answers the GetRequest and both name lookups.
    struct Device {
        std::unique_ptr<UdpResponder> agent;
        std::unique_ptr<UdpResponder> ostra;
        std::unique_ptr<FakeInstaller> installer;
    };
    // Each device has an SNMP agent giving only the product, an OSTRA responder giving product and
    // name, and an installer with supported versions.
    auto startDevice = [](const std::string& address, const std::string& name) {
        SnmpAgentConfig config;
        config.values[SNMP_OID_PRODUCT_NAME] = "Vx C3500";
        return Device {StartSnmpAgent(address, config), StartOstraResponder(address, std::string("Vx C3500"), name),
                       std::make_unique<FakeInstaller>(address, "3.5", "3.6")};
    };
    // Points the broadcast source at one unicast address, with a 100 ms receive timeout, and runs
    // it against the fixture's table.
    auto runAt = [this](NetworkSearch& search, const std::string& address) {
        search.Broadcast()->m_nDestAddress = Ipv4(address);
        search.Broadcast()->m_nRecvTimeoutMs = 100;
        return search.Run(DeviceTable).result;
    };

    NetworkSearch first(SearchSource::Broadcast());
    {
        // The device is stopped when this scope ends, so the checks below read only what the
        // search kept.
        Device lobby = startDevice("127.13.7.1", "Lobby");
        EXPECT_EQ(runAt(first, "127.13.7.1"), SearchResult::Finished);
    }
    const DeviceRecordMap found = first.Findings().found;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(A("127.13.7.1")), DeviceTable.at(A("127.13.7.1")));
    EXPECT_EQ(found.at(A("127.13.7.1")).deviceName, "Lobby");
    EXPECT_TRUE(found.at(A("127.13.7.1")).IsSupported());

    NetworkSearch second(SearchSource::Broadcast());
    {
        Device annex = startDevice("127.13.7.2", "Annex");
        EXPECT_EQ(runAt(second, "127.13.7.2"), SearchResult::Finished);
    }
    // Lobby is gone from DeviceTable, while first.Findings() still holds it.
    ASSERT_EQ(DeviceTable.size(), 1u);
    EXPECT_EQ(DeviceTable.begin()->second.deviceName, "Annex");
    EXPECT_EQ(second.Findings().found, DeviceTable);
    EXPECT_EQ(first.Findings().found, found);
    EXPECT_TRUE(first.Findings().leftOut.empty());
    EXPECT_TRUE(second.Findings().leftOut.empty());

    // A search object runs once.
    EXPECT_EQ(first.Run(DeviceTable).result, SearchResult::NotStarted);
    EXPECT_EQ(DeviceTable.begin()->second.deviceName, "Annex");
}

}  // namespace
