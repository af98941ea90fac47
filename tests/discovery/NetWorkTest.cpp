// One OSTRA exchange over loopback: size limit, peer check, time-out.
#include <gtest/gtest.h>

#include <chrono>

#include "discovery/FakeResponders.h"
#include "discovery/LookupWaits.h"
#include "discovery/NetWork.h"
#include "discovery/OstraLookup.h"

namespace {

using namespace vx::test;
using Clock = std::chrono::steady_clock;

class NetWorkTest : public ::testing::Test {
protected:
    // Caps the OSTRA reply wait at 300 ms for these tests; TearDown restores the defaults so later
    // tests are unaffected.
    void SetUp() override { GetLookupWaits().ostraReplyMs = 300; }
    void TearDown() override { GetLookupWaits().Reset(); }

    // One exchange with address; returns RecvUDP's result.
    static int Exchange(const std::string& address, uint32_t timeoutMs = 300)
    {
        // A name request builds the 34-byte datagram that SendByUdp must report as fully sent.
        const Bytes request = BuildRequestPacket(MakeNameRequest(OSTRA_ATTR_PRODUCT_NAME));
        NetWork net;
        net.m_nRecvTimeoutMs = timeoutMs;
        EXPECT_EQ(net.SendByUdp(request.data(), request.size(), Ipv4(address)), 34);
        // The buffer is sized to the largest reply accepted, so the 513-byte case can only fail in
        // RecvUDP.
        uint8_t buffer[OSTRA_MAX_REPLY_SIZE] = {};
        return net.RecvUDP(buffer);
    }
};

TEST_F(NetWorkTest, ReplyOfAtMost512BytesIsReadWhole)
{
    struct Case {
        const char* address;
        std::size_t size;
        int expected;
    } cases[] = {{"127.13.1.1", 512, 512}, {"127.13.1.2", 513, -1}, {"127.13.1.3", 20, 20}};
    for (const Case& c : cases) {
        // The responder is destroyed at the end of each pass, freeing the port before the next
        // one.
        UdpResponder device(c.address, OSTRA_PORT, [&c](const Bytes&, uint32_t, uint16_t) {
            return std::vector<Bytes> {Bytes(c.size, 0x5A)};
        });
        const int got = Exchange(c.address);
        if (c.expected < 0)
            EXPECT_LT(got, 0) << c.size;
        else
            EXPECT_EQ(got, c.expected) << c.size;
    }
}

TEST_F(NetWorkTest, ReplyFromAnotherSourceIsIgnored)
{
    // The device answers from a socket on another address, and then from
    // its own address but another port: neither counts as the reply.
    UdpSocket stranger;
    ASSERT_TRUE(stranger.Create());
    ASSERT_TRUE(stranger.Bind(Ipv4("127.13.1.5"), 0));
    UdpSocket otherPort;
    ASSERT_TRUE(otherPort.Create());
    ASSERT_TRUE(otherPort.Bind(Ipv4("127.13.1.4"), 0));
    // Both foreign replies go to the client's source port, yet Exchange must still return 0 as if
    // nothing arrived.
    UdpResponder device("127.13.1.4", OSTRA_PORT, [&](const Bytes&, uint32_t source, uint16_t port) {
        const Bytes reply = MakeOstraTextReply(OSTRA_ATTR_PRODUCT_NAME, 3, "Vx fake");
        stranger.SendTo(reply.data(), reply.size(), source, port);
        otherPort.SendTo(reply.data(), reply.size(), source, port);
        return std::vector<Bytes> {};
    });
    EXPECT_EQ(Exchange("127.13.1.4"), 0);
    // Exactly one request shows that the client did not resend while ignoring the foreign replies.
    EXPECT_EQ(device.RequestCount(), 1);
}

TEST_F(NetWorkTest, SilentDeviceTimesOut)
{
    UdpResponder device("127.13.1.6", OSTRA_PORT,
                        [](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {}; });
    const auto start = Clock::now();
    EXPECT_EQ(Exchange("127.13.1.6", 200), 0);
    // The 150 ms lower bound against a 200 ms time-out leaves room for clock slack.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(NetWorkTest, LookupsReturnTheDeviceTexts)
{
    auto device = StartOstraResponder("127.13.1.7", std::string("Vx C3500"), std::string("Floor 2"));
    std::u16string product, name;
    // A lookup returns 1 on success; each lookup sends exactly one request, hence the count of 2.
    EXPECT_EQ(GetProductNameByOstra(u"127.13.1.7", product), 1);
    EXPECT_EQ(product, u"Vx C3500");
    EXPECT_EQ(GetNameByOstra(u"127.13.1.7", name), 1);
    EXPECT_EQ(name, u"Floor 2");
    EXPECT_EQ(device->RequestCount(), 2);

    std::u16string untouched = u"x";
    // A null or unparsable address returns 0 and leaves the output untouched.
    EXPECT_EQ(GetNameByOstra(nullptr, untouched), 0);
    EXPECT_EQ(GetNameByOstra(u"not an address", untouched), 0);
    EXPECT_EQ(untouched, u"x");
}

TEST_F(NetWorkTest, LookupFailsOnRejectedStatusOrSilence)
{
    UdpResponder refusing("127.13.1.8", OSTRA_PORT, [](const Bytes&, uint32_t, uint16_t) {
        // Status 2 makes the lookup fail even though a well-formed text arrives.
        return std::vector<Bytes> {MakeOstraTextReply(OSTRA_ATTR_PRODUCT_NAME, 3, "Vx", 2)};
    });
    std::u16string product = u"x";
    EXPECT_EQ(GetProductNameByOstra(u"127.13.1.8", product), 0);
    // No responder is bound to this address, so the lookup runs into the time-out.
    EXPECT_EQ(GetProductNameByOstra(u"127.13.1.9", product), 0);  // nobody there
    EXPECT_EQ(product, u"x");
}

}  // namespace
