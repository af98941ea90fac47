// The simulator's OSTRA responder and SNMP agent, checked byte by byte
// with hand-made datagrams, and a fleet answering the search broadcast
// inside a network namespace of the test's own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "support/DevSimProcess.h"
#include "support/UniqueFd.h"

using vx::test::DevSimProcess;
using vx::test::DevSimProfile;

namespace {

// Wraps an unbound IPv4 datagram socket. The first sendto gives it an ephemeral port, and replies
// come back to that port. UniqueFd closes the socket when the object is destroyed.
class UdpSocket {
public:
    UdpSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    int Get() const { return m_fd.Get(); }

    // Sends one datagram. The result of sendto is ignored, so a failed send shows up only as a
    // Receive that times out.
    void SendTo(const std::string& address, int port, const std::string& data) const
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        ::sendto(Get(), data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram and its sender, or none within `timeoutMs`.
    std::optional<std::pair<std::string, std::string>> Receive(int timeoutMs) const
    {
        pollfd p {Get(), POLLIN, 0};
        // A timeout (0) and a poll error (-1) both mean no datagram.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        // A datagram longer than 4096 bytes would be cut to this buffer's size by recvfrom.
        char buffer[4096];
        sockaddr_in from {};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(Get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return std::nullopt;
        char text[INET_ADDRSTRLEN];
        // Only the sender's address is kept, not its port; the tests compare it with the device's
        // address.
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        return std::make_pair(std::string(buffer, static_cast<size_t>(n)), std::string(text));
    }

private:
    vx::test::UniqueFd m_fd;
};

// Each int becomes one char and only its low 8 bits survive, so values must be 0 to 255. For
// example, {0xCD, 0xCA} gives a two-byte string.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Builds a fixed 34-byte request whose last two bytes carry `attribute` high byte first. For
// example, 1083 ends the request with 04 3B, as the recorded request text in the first OSTRA test
// shows.
std::string OstraRequest(int attribute)
{
    return Bytes({0xCD,
                  0xCA,
                  0x10,
                  0x04,
                  0x00,
                  0x66,
                  0,
                  0,
                  0x00,
                  0x0E,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0x00,
                  0x01,
                  0,
                  0,
                  0,
                  0x65,
                  0x00,
                  0x01,
                  attribute >> 8,
                  attribute & 0xff});
}

// One tag byte, one length byte, then the content; for example, Tlv(0x04, "ab") gives 04 02 'a'
// 'b'. The single length byte is valid BER only for content under 128 bytes.
std::string Tlv(int tag, const std::string& content)
{
    return static_cast<char>(tag) + std::string(1, static_cast<char>(content.size())) + content;
}

// SNMPv1 GetRequest of 1.3.6.1.4.1.52817.1.1.1.<leaf>.0 with request-id 2.
std::string SnmpGet(const std::string& community, int leaf)
{
    // `leaf` and the trailing 0 are each written as a one-byte sub-identifier, which holds for
    // leaves below 128.
    const std::string oid = Bytes({0x2B, 6, 1, 4, 1, 0x83, 0x9C, 0x51, 1, 1, 1, leaf, 0});
    const std::string binding = Tlv(0x30, Tlv(0x06, oid) + Bytes({0x05, 0x00}));
    // Three one-byte INTEGERs, namely request-id 2, error-status 0 and error-index 0, followed by
    // one variable binding whose value is NULL (05 00).
    const std::string pdu = Tlv(0xA0, Bytes({2, 1, 2, 2, 1, 0, 2, 1, 0}) + Tlv(0x30, binding));
    // The outer SEQUENCE holds version INTEGER 0, the community as an OCTET STRING, and the PDU.
    return Tlv(0x30, Bytes({2, 1, 0}) + Tlv(0x04, community) + pdu);
}

// Has the same layout as SnmpGet, but with response tag 0xA2, the given error status and index,
// and the caller's already-encoded value in place of NULL. This lets tests compare whole datagrams
// byte for byte.
std::string SnmpResponse(const std::string& community, int leaf, int errorStatus, int errorIndex,
                         const std::string& value)
{
    const std::string oid = Bytes({0x2B, 6, 1, 4, 1, 0x83, 0x9C, 0x51, 1, 1, 1, leaf, 0});
    const std::string binding = Tlv(0x30, Tlv(0x06, oid) + value);
    const std::string pdu = Tlv(0xA2, Bytes({2, 1, 2, 2, 1, errorStatus, 2, 1, errorIndex}) + Tlv(0x30, binding));
    return Tlv(0x30, Bytes({2, 1, 0}) + Tlv(0x04, community) + pdu);
}

// Reads a big-endian 16-bit value, so bytes 04 3B at `at` give 1083. at + 1 must lie inside `b`.
unsigned Word(const std::string& b, size_t at)
{
    return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// The device name is not ASCII, so each protocol's handling of character sets is exercised.
DevSimProfile NamedProfile()
{
    DevSimProfile profile;
    profile.productName = "Vx C3500";
    profile.deviceName = "Étage 2";  // É is 0x90 in CP437
    return profile;
}

}  // namespace

TEST(DevSimOstra, ReplyCarriesNamesInTheProfilesCharacterSet)
{
    DevSimProfile profile = NamedProfile();
    // Code set 3 makes the reply carry the name as single bytes, with É as one byte (see the
    // expected reply below).
    profile.extra["ostra"]["codeSet"] = 3;
    DevSimProcess device("127.16.2.1", profile);
    UdpSocket s;

    // 47545 is the simulator's OSTRA port. Attribute 1035 is answered with the device name, and
    // 1083 further down with the product name.
    s.SendTo(device.Address(), 47545, OstraRequest(1035));
    auto reply = s.Receive(2000);
    ASSERT_TRUE(reply);
    // The UTF-8 profile name is 8 bytes, but converted it is 7: one byte for É plus "tage 2". That
    // matches the length byte 7 in the expected reply.
    const std::string name = Bytes({0x90}) + "tage 2";
    // After the fixed part, the reply holds the attribute 0x040B (1035), a value length of 10, the
    // two bytes 00 03 repeating the profile's code set, the text length 7, and the text. 10 is 2 +
    // 1 + 7.
    const std::string expected =
        Bytes({0xCD, 0xCA, 0x10, 0x04, 0x00, 0x66, 0,    0,    0,    22,   0,    0,  0,    0,    0,
               0,    0,    0,    0x00, 0x01,  // status 1
               0x00, 0x01, 0,    0,    0,    0x65, 0x00, 0x01, 0x04, 0x0B, 0x00, 10, 0x00, 0x03, 7}) +
        name;
    EXPECT_EQ(reply->first, expected);
    // The reply must come from the device's own loopback address, not from another address on the
    // host.
    EXPECT_EQ(reply->second, device.Address()) << "answers come from the device's own address";

    s.SendTo(device.Address(), 47545, OstraRequest(1083));
    reply = s.Receive(2000);
    ASSERT_TRUE(reply);
    // substr(28) skips the fixed part. What remains is attribute 0x043B (1083) and value length
    // 11, which is 2 + 1 + 8 for "Vx C3500".
    EXPECT_EQ(reply->first.substr(28), Bytes({0x04, 0x3B, 0x00, 11, 0x00, 0x03, 8}) + "Vx C3500");

    // The simulator's record lists the OSTRA requests in arrival order; entry 1 is the 1083
    // request as hex text.
    const Json::Value record = device.Record();
    ASSERT_EQ(record["ostra"].size(), 2u);
    EXPECT_EQ(record["ostra"][0]["attributes"][0].asInt(), 1035);
    EXPECT_EQ(record["ostra"][1]["request"].asString(),
              "CD CA 10 04 00 66 00 00 00 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 65 00 01 04 3B");
}

TEST(DevSimOstra, Faults)
{
    struct Case {
        const char* fault;
        int status;
        const char* address;
    } cases[] = {
        {"silent", 1, "127.16.2.2"},    {"", 0, "127.16.2.3"},         {"wrongAttribute", 1, "127.16.2.4"},
        {"oversize", 33, "127.16.2.5"}, {"badCount", 1, "127.16.2.6"},
    };
    // Each case runs its own simulator on its own address, because a second simulator on an
    // address that is already served is refused (see DevSimAddress below).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        DevSimProfile profile = NamedProfile();
        profile.extra["ostra"]["fault"] = c.fault;
        profile.extra["ostra"]["status"] = c.status;
        DevSimProcess device(c.address, profile);
        UdpSocket s;
        s.SendTo(device.Address(), 47545, OstraRequest(1083));
        // The silent case waits only 300 ms, since no reply is expected and a long wait would only
        // slow the test.
        const auto reply = s.Receive(std::string(c.fault) == "silent" ? 300 : 2000);
        if (std::string(c.fault) == "silent") {
            EXPECT_FALSE(reply);
            continue;
        }
        ASSERT_TRUE(reply);
        const std::string& d = reply->first;
        // The status word at offset 18 echoes the profile's status, including 0 for the empty
        // fault name and 33 for oversize.
        EXPECT_EQ(Word(d, 18), static_cast<unsigned>(c.status));
        if (std::string(c.fault) == "wrongAttribute") {
            // The reply names attribute 20 at offset 28 instead of the 1083 that was asked for.
            EXPECT_EQ(Word(d, 28), 20u);
        }
        if (std::string(c.fault) == "oversize") {
            EXPECT_GT(d.size(), 512u);
        }
        if (std::string(c.fault) == "badCount") {
            // The item count at offset 20 is above 1 while only one item follows.
            EXPECT_GT(Word(d, 20), 1u) << "more items announced than sent";
            // In a well-formed reply, 28 + 4 + value length equals the datagram size; for the
            // first reply above that is 28 + 4 + 10 = 42. Here the sum is larger than the size.
            EXPECT_GT(28u + 4 + Word(d, 30), d.size()) << "the value runs past the datagram";
        }
    }
}

TEST(DevSimSnmp, GetAnswersNamesOnlyWithTheRightCommunity)
{
    DevSimProfile profile = NamedProfile();
    profile.extra["snmp"]["community"] = "lab-ro";
    DevSimProcess device("127.16.3.1", profile);
    UdpSocket s;

    const struct {
        int leaf;
        std::string expected;
    } gets[] = {
        {1, SnmpResponse("lab-ro", 1, 0, 0, Tlv(0x04, "Vx C3500"))},
        {2, SnmpResponse("lab-ro", 2, 0, 0, Tlv(0x04, "Étage 2"))},
        {3, SnmpResponse("lab-ro", 3, 2, 1, Bytes({0x05, 0x00}))},  // no such object
    };
    for (const auto& get : gets) {
        // Requests and replies strictly alternate on one socket, so each Receive is matched to the
        // get just sent.
        s.SendTo(device.Address(), 161, SnmpGet("lab-ro", get.leaf));
        const auto reply = s.Receive(2000);
        ASSERT_TRUE(reply) << get.leaf;
        // SNMP returns the profile name's bytes unchanged, unlike the converted OSTRA reply above.
        EXPECT_EQ(reply->first, get.expected) << get.leaf;
    }

    // The wrong community gets no reply but is still logged: the record has the three gets plus
    // this one, which sits at index 3.
    s.SendTo(device.Address(), 161, SnmpGet("public", 1));
    EXPECT_FALSE(s.Receive(300)) << "a wrong community gets no answer";
    const Json::Value record = device.Record();
    ASSERT_EQ(record["snmp"].size(), 4u);
    EXPECT_FALSE(record["snmp"][3]["communityOk"].asBool());
    EXPECT_EQ(record["snmp"][3]["error"].asString(), "wrong community");
}

TEST(DevSimSnmp, ErrorStatusAndSilenceFaults)
{
    DevSimProfile erring = NamedProfile();
    erring.extra["snmp"]["fault"] = "errorStatus";
    // Leaf 1 has a value, yet this fault answers with error status 2, index 1 and a NULL value,
    // the same shape as the no-such-object reply. With no community in the profile, "public" is
    // answered.
    DevSimProcess device("127.16.3.2", erring);
    UdpSocket s;
    s.SendTo(device.Address(), 161, SnmpGet("public", 1));
    const auto reply = s.Receive(2000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->first, SnmpResponse("public", 1, 2, 1, Bytes({0x05, 0x00})));

    DevSimProfile silent = NamedProfile();
    silent.extra["snmp"]["fault"] = "silent";
    DevSimProcess quiet("127.16.3.3", silent);
    s.SendTo(quiet.Address(), 161, SnmpGet("public", 1));
    EXPECT_FALSE(s.Receive(300));
}

// A namespace of the test's own with one veth pair; the broadcast stays in it.
class NetNamespace {
public:
    // The pid in the name keeps concurrent test runs apart. The && chain stops at the first
    // failing command and leaves m_ok false.
    explicit NetNamespace(const std::vector<std::string>& addresses)
        : m_name("vxdevsim-test-" + std::to_string(::getpid()))
    {
        // Both ends of the veth pair stay inside the namespace and are brought up, because a veth
        // link carries nothing until its peer is up too.
        m_ok = Ip("netns add " + m_name) && Ip("-n " + m_name + " link set lo up") &&
            Ip("-n " + m_name + " link add v0 type veth peer name v1") && Ip("-n " + m_name + " link set v0 up") &&
            Ip("-n " + m_name + " link set v1 up");
        for (const std::string& a : addresses)
            m_ok = m_ok && Ip("-n " + m_name + " addr add " + a + "/24 dev v0");
        m_ok = m_ok && Ip("-n " + m_name + " route add default dev v0");
    }
    // Deletion runs even when construction failed partway; the output of `ip` is discarded.
    ~NetNamespace() { Ip("netns del " + m_name); }
    bool Ok() const { return m_ok; }
    const std::string& Name() const { return m_name; }

    // Runs `fn` on a thread inside the namespace.
    void Run(const std::function<void()>& fn) const
    {
        // A separate thread is used because setns changes only the calling thread's namespace, so
        // the test's main thread stays where it was. Sockets created inside `fn` belong to the
        // namespace. Capturing by reference is valid because of the join.
        std::thread t([&] {
            const int fd = ::open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
            // A failed ASSERT returns from the lambda, so `fn` is skipped and the failure is still
            // recorded in the test.
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
            ::close(fd);
            fn();
        });
        t.join();
    }

private:
    // std::system returns 0 only when the shell and `ip` exit with status 0.
    static bool Ip(const std::string& args) { return std::system(("ip " + args + " 2>/dev/null").c_str()) == 0; }

    std::string m_name;
    bool m_ok = false;
};

TEST(DevSimFleet, BroadcastIsAnsweredFromEachDevicesOwnAddress)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace";
    NetNamespace ns({"10.79.0.1", "10.79.0.2", "10.79.0.3", "10.79.0.4"});
    if (!ns.Ok())
        GTEST_SKIP() << "cannot build a network namespace here";

    std::vector<vx::test::FleetDevice> fleet;
    for (const char* address : {"10.79.0.2", "10.79.0.3", "10.79.0.4"}) {
        DevSimProfile profile;
        profile.productName = std::string("Model-") + address;
        // With broadcast turned off, this device must ignore the broadcast but still answer a
        // unicast request.
        if (std::string(address) == "10.79.0.4")
            profile.extra["snmp"]["broadcast"] = false;
        fleet.push_back({address, profile});
    }
    // One simulator process serves the whole fleet inside the namespace.
    DevSimProcess devices(fleet, ns.Name());

    std::map<std::string, std::string> answers;
    std::optional<std::pair<std::string, std::string>> unicast;
    ns.Run([&] {
        UdpSocket s;
        const int on = 1;
        // Without SO_BROADCAST, the kernel refuses a send to 255.255.255.255.
        setsockopt(s.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        s.SendTo("255.255.255.255", 161, SnmpGet("public", 1));
        // The loop ends after 500 ms without a datagram. Because the map is keyed by sender, a
        // device that answers twice counts once.
        while (auto reply = s.Receive(500))
            answers[reply->second] = reply->first;
        s.SendTo("10.79.0.4", 161, SnmpGet("public", 1));
        unicast = s.Receive(2000);
    });

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers["10.79.0.2"], SnmpResponse("public", 1, 0, 0, Tlv(0x04, "Model-10.79.0.2")));
    EXPECT_EQ(answers["10.79.0.3"], SnmpResponse("public", 1, 0, 0, Tlv(0x04, "Model-10.79.0.3")));
    ASSERT_TRUE(unicast);
    EXPECT_EQ(unicast->second, "10.79.0.4");
    EXPECT_EQ(unicast->first, SnmpResponse("public", 1, 0, 0, Tlv(0x04, "Model-10.79.0.4")));
    // The device's record notes that the request it got came by broadcast.
    EXPECT_TRUE(devices.Record("10.79.0.2")["snmp"][0]["broadcast"].asBool());
    // The process must exit with 0, and its log is printed when it does not.
    EXPECT_EQ(devices.Stop(), 0) << devices.Log();
}

namespace {

// Binds `fd` to address:port as another simulator's socket would be:
// with SO_REUSEADDR (and, for a stream socket, SO_REUSEPORT, which the HTTP
// library once set), listening when it is a stream socket.
bool HoldAddress(int fd, int type, const std::string& address, int port)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (type == SOCK_STREAM)
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    // A listening TCP socket is needed to really hold the port: SO_REUSEADDR on both sockets would
    // otherwise let a second bind succeed.
    return ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        (type != SOCK_STREAM || ::listen(fd, 4) == 0);
}

}  // namespace

TEST(DevSimAddress, AnAddressAlreadyServedIsRefused)
{
    // Two simulators answering for one address would split its datagrams
    // and connections between them, unseen.
    struct Case {
        int type;
        int port;
        const char* address;
    } const cases[] = {
        {SOCK_STREAM, 80, "127.31.99.1"},
        {SOCK_DGRAM, 161, "127.31.99.2"},
        {SOCK_DGRAM, 47545, "127.31.99.3"},
    };
    // Each case uses its own address, and `held` is closed at the end of each iteration.
    for (const Case& c : cases) {
        vx::test::UniqueFd held(::socket(AF_INET, c.type, 0));
        ASSERT_TRUE(HoldAddress(held.Get(), c.type, c.address, c.port)) << c.address << ":" << c.port;
        std::string failure;
        try {
            // If the constructor returns, the device is destroyed at the end of the try block,
            // `failure` stays empty, and the check below fails.
            DevSimProcess device(c.address, DevSimProfile(), std::chrono::milliseconds(5000));
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        // "Address already in use" is the system's text for EADDRINUSE, found anywhere in the
        // exception message.
        EXPECT_NE(failure.find("Address already in use"), std::string::npos) << c.port << ": " << failure;
    }
}
