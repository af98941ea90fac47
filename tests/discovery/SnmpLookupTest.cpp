// SNMP GETs against an in-test agent on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "discovery/DeviceInfoLookup.h"
#include "discovery/FakeResponders.h"
#include "discovery/LookupWaits.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Settings.h"

namespace {

using namespace vx::test;

// Shared fixture for the SNMP lookups: the lookup waits and the community setting are global, so
// SetUp shortens the per-attempt wait and TearDown puts both back before the next test runs.
class SnmpLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSnmp();
        // A short attempt wait keeps the cases that run through all four attempts (error status,
        // silent agent) quick.
        GetLookupWaits().snmpAttemptMs = 150;
    }
    void TearDown() override
    {
        GetLookupWaits().Reset();
        // Tests that change the community must not leak it, or the default "public" checked below
        // would no longer hold.
        DebugSettings.snmpCommunity = DEFAULT_SNMP_COMMUNITY;
    }
};

TEST_F(SnmpLookupTest, GetCarriesOneNullBindingWithTheCommunity)
{
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = "Vx C3500";
    auto agent = StartSnmpAgent("127.13.2.1", config);

    char buffer[64] = {};
    // The size is in and out: the buffer's capacity goes in, and the string's length including the
    // terminator comes back.
    std::size_t size = sizeof buffer;
    std::unique_ptr<SnmpGetResult> holder;
    ASSERT_EQ(SnmpGetString("127.13.2.1", SNMP_OID_PRODUCT_NAME, buffer, size, holder), 0);
    EXPECT_STREQ(buffer, "Vx C3500");
    // "Vx C3500" has 8 characters, so 9 with the terminator.
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(holder->objectText, SNMP_OID_PRODUCT_NAME);

    ASSERT_EQ(agent->RequestCount(), 1);
    SnmpRequestSeen seen;
    Bytes requestId;
    ASSERT_TRUE(DecodeSnmpRequest(agent->Requests()[0], seen, requestId));
    // The community setting was left at its default here, so the request carries "public".
    EXPECT_EQ(seen.community, "public");
    // 0xA0 is the GetRequest PDU tag; a GET asks for a value, so its single binding carries NULL.
    EXPECT_EQ(seen.pduType, 0xA0);
    EXPECT_EQ(seen.oid, SNMP_OID_PRODUCT_NAME);
    EXPECT_EQ(seen.bindingCount, 1);
    EXPECT_TRUE(seen.valueIsNull);
}

TEST_F(SnmpLookupTest, CommunityComesFromTheSetting)
{
    DebugSettings.snmpCommunity = "s3cret-community";
    SnmpAgentConfig config;
    config.community = "s3cret-community";
    config.values[SNMP_OID_DEVICE_NAME] = "Floor 2";
    auto agent = StartSnmpAgent("127.13.2.2", config);
    std::u16string name;
    EXPECT_EQ(GetDeviceName("127.13.2.2", name), 1);
    EXPECT_EQ(name, u"Floor 2");
}

TEST_F(SnmpLookupTest, LongNameNeedsASecondGet)
{
    const std::string name80(80, 'N');
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = name80;
    auto agent = StartSnmpAgent("127.13.2.3", config);

    char small[64] = {};
    std::size_t size = sizeof small;
    std::unique_ptr<SnmpGetResult> holder;
    // An 80-character value needs 81 bytes, more than the 64 offered: the call returns -2, reports
    // the size needed and leaves the buffer empty.
    EXPECT_EQ(SnmpGetString("127.13.2.3", SNMP_OID_PRODUCT_NAME, small, size, holder), -2);
    EXPECT_EQ(size, 81u);
    EXPECT_EQ(small[0], '\0');

    std::u16string product;
    EXPECT_EQ(GetProductName("127.13.2.3", product), 1);
    EXPECT_EQ(product, std::u16string(80, u'N'));
    // GetProductName's two requests match a first GET that comes back short and a second made with
    // room for the reported size.
    EXPECT_EQ(agent->RequestCount(), 3);  // one above, two for the lookup
}

TEST_F(SnmpLookupTest, NameIsCutTo259Units)
{
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = std::string(300, 'x');
    auto agent = StartSnmpAgent("127.13.2.4", config);
    std::u16string product;
    EXPECT_EQ(GetProductName("127.13.2.4", product), 1);
    // A 300-character value is cut to the first 259 units.
    EXPECT_EQ(product, std::u16string(259, u'x'));
}

TEST_F(SnmpLookupTest, ErrorStatusCountsAsNoAnswerAfterFourAttempts)
{
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = "Vx";
    // A nonzero error status in the response is treated like silence: the lookup sends four times,
    // returns 0 and leaves the name empty.
    config.errorStatus = 2;  // noSuchName
    auto agent = StartSnmpAgent("127.13.2.5", config);
    std::u16string product;
    EXPECT_EQ(GetProductName("127.13.2.5", product), 0);
    EXPECT_EQ(agent->RequestCount(), 4);
    EXPECT_EQ(product[0], u'\0');
}

TEST_F(SnmpLookupTest, SilentAgentGivesNoAnswer)
{
    // Returning no datagrams makes every attempt wait out its time, so four requests arrive and no
    // text comes back.
    UdpResponder silent("127.13.2.6", 161, [](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {}; });
    auto result = SnmpGet("127.13.2.6", SNMP_OID_DEVICE_NAME);
    EXPECT_NE(result->errorStatus, 0);
    EXPECT_TRUE(result->objectText.empty());
    EXPECT_EQ(silent.RequestCount(), 4);
}

TEST_F(SnmpLookupTest, OnlyDottedAddressesAreAsked)
{
    // A port of the test's own: were "localhost" resolved, the GET must reach
    // the listener below, never a system agent on 127.0.0.1:161.
    constexpr uint16_t kPort = 16161;
    GetLookupWaits().snmpPort = kPort;
    SnmpAgentConfig config;
    config.values[SNMP_OID_PRODUCT_NAME] = "Vx";
    auto agent = StartSnmpAgent("127.13.2.7", config, kPort);
    UdpResponder localhost("127.0.0.1", kPort, [](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {}; });
    // Names, scheme prefixes, ports and the empty string are refused before anything is sent, so
    // neither listener counts a request.
    for (const char* address : {"localhost", "udp:127.13.2.7:16161", "127.13.2.7:16161", "tcp:127.13.2.7", ""}) {
        auto result = SnmpGet(address, SNMP_OID_PRODUCT_NAME);
        EXPECT_TRUE(result->objectText.empty()) << address;
    }
    EXPECT_EQ(agent->RequestCount(), 0);
    EXPECT_EQ(localhost.RequestCount(), 0);
    // The plain dotted form of the same address does reach the agent on the test's port.
    EXPECT_EQ(SnmpGet("127.13.2.7", SNMP_OID_PRODUCT_NAME)->errorStatus, 0);
}

TEST(SnmpOid, DottedTextRoundTrips)
{
    std::vector<unsigned long> arcs;
    ASSERT_TRUE(ParseDottedOid(".1.3.6.1.4.1.52817.1.1.1.2.0", arcs));
    EXPECT_EQ(FormatDottedOid(arcs.data(), arcs.size()), SNMP_OID_DEVICE_NAME);
    // A leading dot is accepted, but an empty input, a lone dot, an empty or trailing arc, a
    // non-digit and an arc too large to parse are rejected.
    for (const char* bad : {"", ".", "1..3", "1.3.", "1.a", "1.99999999999"})
        EXPECT_FALSE(ParseDottedOid(bad, arcs)) << bad;
}

}  // namespace

namespace {

// Four threads each run ten lookups against their own agent; any failed lookup or answer meant for
// another thread counts as wrong.
TEST_F(SnmpLookupTest, LookupsOnSeveralThreadsKeepTheirAnswers)
{
    std::vector<std::unique_ptr<UdpResponder>> agents;
    for (int i = 0; i < 4; ++i) {
        SnmpAgentConfig config;
        config.values[SNMP_OID_PRODUCT_NAME] = "Vx " + std::to_string(i);
        agents.push_back(StartSnmpAgent("127.13.2." + std::to_string(20 + i), config));
    }
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i, &wrong] {
            for (int k = 0; k < 10; ++k) {
                std::u16string product;
                const std::string address = "127.13.2." + std::to_string(20 + i);
                if (GetProductName(address.c_str(), product) != 1 ||
                    product != u"Vx " + std::u16string(1, char16_t(u'0' + i)))
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
