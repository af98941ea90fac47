/*
 * Checks how the client built on OVDevice talks to a device's installer service. The first tests
 * use the DeviceTest fixture, which supplies a client, a FakeDevice that records every request and
 * answers through handlers set with On, and the claimed loopback address. They pin the request
 * bytes and URL, the CommandResult each kind of reply text maps to, and which log lines appear
 * while secrets stay hidden. BrokenPeerTest replaces the fake service with a RawPeer that
 * misbehaves at the socket level on the same kind of claimed address. Each of its tests runs under
 * a 500 ms total HTTP timeout.
 */
#include <gtest/gtest.h>

#include "FakeDevice.h"
#include "ProtocolFixture.h"
#include "foundation/Encoding.h"

namespace {

using ChannelTest = DeviceTest;

// Echo carries exactly one parameter, a JSON null. The body must be compact, with one trailing
// line feed, and the URL must be the claimed address followed by the installer path.
TEST_F(ChannelTest, EchoSendsOneNullParameterAsCompactText)
{
    Json::Value reply;
    EXPECT_EQ(client->Nerid_echo(reply), CommandResult::Success);
    const std::vector<RecordedRequest> requests = device->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "{\"command\":[{\"commandName\":\"echo\"},{\"commandParam\":[null]}]}\n");
    EXPECT_EQ(requests[0].contentType, "text/plain; charset=UTF-8");
    // The URL is kept as UTF-16 text, so it is compared with the wide form of the address.
    EXPECT_EQ(client->m_strUrl, u"http://" + m_claim->wideAddress() + u"/orb/installer");
}

// Each case installs its own echo handler, so one fake device serves every row in turn.
TEST_F(ChannelTest, EchoResultFollowsTheReplyText)
{
    struct Case {
        const char* name;
        std::string text;
        CommandResult expected;
    } cases[] = {
        {"accepted", ReplyText(Success()), CommandResult::Success},
        {"other letter case", ReplyText(Refused("Success")), CommandResult::MissingField},
        {"refused", ReplyText(Refused()), CommandResult::MissingField},
        {"no reply member", R"({"commandResult":"success"})", CommandResult::MissingField},
        {"result not a string", ReplyText([] {
             Json::Value v;
             v["commandResult"] = Json::Value(Json::objectValue);
             return v;
         }()),
         CommandResult::MissingField},
        {"text beyond ascii",
         "{\"reply\":[{\"commandName\":\"echo\"},{\"replyParam\":[{\"commandResult\":\"success\","
         "\"note\":\"caf\xC3\xA9\"}]}]}",
         CommandResult::Success},
        {"html page", "<html><body>404 Not Found</body></html>", CommandResult::Failure},
        {"cut short", ReplyText(Success()).substr(0, 20), CommandResult::Failure},
        {"empty", "", CommandResult::Failure},
    };
    for (const Case& c : cases) {
        // The text is copied into the lambda because the handler runs on the server thread when
        // the request arrives.
        device->On("echo", [text = c.text](const Json::Value&) { return text; });
        Json::Value reply;
        EXPECT_EQ(client->Nerid_echo(reply), c.expected) << c.name;
        // Only text that cannot be parsed is Failure, and in that case the caller's reply value
        // must stay null; the other rows parse and may fill it.
        if (c.expected == CommandResult::Failure) {
            EXPECT_TRUE(reply.isNull()) << c.name;
        }
    }
}

// Runs the full token exchange with logging sent to a file. It then checks that every HTTP step
// was logged, that credential and accessToken values appear only as ***, and that no secret
// appears in any form. The forms checked are the device's values, the two PINs, the PIN's SHA-256
// hex and the hex of seed plus credential.
TEST_F(ChannelTest, LogShowsEachStepButNeverSecrets)
{
    LogCapture log;
    GiveCredentials(u"admin", u"Pq7#zz", u"Rm!4x");
    std::string token;
    ASSERT_EQ(client->AcquireAccessToken(token), CommandResult::Success);
    EXPECT_EQ(token, device->accessToken);

    const std::string text = log.Text();
    // These step texts are matched byte for byte as the client writes them, including their
    // spacing.
    for (const char* line : {"OVDevice::HttpPost():WinHttpRequest Open ", "OVDevice::HttpPost(): Send Request.",
                             "OVDevice::HttpPost(): Get Status.", "OVDevice::HttpPost(): Response text."})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(text.find("OVDevice::HttpPost():Respose Header " + address() + ":"), std::string::npos);
    EXPECT_NE(text.find("OVDevice::HttpPost():Respose TEXT " + address() + ":"), std::string::npos);
    // Finding the masked forms shows that the replies holding these fields were logged, so the
    // absence checks below are not empty passes.
    EXPECT_NE(text.find("\"credential\":\"***\""), std::string::npos);
    EXPECT_NE(text.find("\"accessToken\":\"***\""), std::string::npos);
    EXPECT_EQ(text.find("CoInitialize"), std::string::npos);
    const std::string passHash = Sha256Hex("Pq7#zz");
    const std::string key = Sha256Hex(device->seed + device->credential);
    for (const std::string& secret :
         {device->credential, device->accessToken, std::string("Pq7#zz"), std::string("Rm!4x"), passHash, key})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(ChannelTest, LongAddressesAreCutAt127Characters)
{
    const OVDevice longOne(std::u16string(200, u'9'));
    EXPECT_EQ(longOne.m_strUrl.size(), 127u);
    EXPECT_EQ(longOne.m_strUrl.substr(0, 7), u"http://");
}

// Broken peers: each case gets a fresh peer on the test's own address.
class BrokenPeerTest : public testing::Test {
protected:
    // The address is claimed here, not in the constructor, so it comes from the running test's
    // name.
    void SetUp() override { m_claim = ClaimAddressForCurrentTest(); }
    // Construction sets a 500 ms total timeout before SetUp runs, and destruction restores the
    // default timeouts after m_claim is released.
    ShortWaits m_waits {500};
    std::unique_ptr<LoopbackAddressClaim> m_claim;
};

// The Content-Length is a separate argument so a response can announce more body than it carries.
std::string HttpResponse(const char* statusLine, const std::string& body, std::size_t contentLength)
{
    return std::string(statusLine) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(contentLength) +
        "\r\nConnection: close\r\n\r\n" + body;
}

// Transport failures, meaning a dropped connection, a short body or a non-HTTP reply, give
// HttpFailure. When the transfer completes, only the body decides. A 500 with a valid success
// reply counts as Success, while a 404 page or an empty 302 body cannot be parsed and gives
// Failure. Exactly one connection per case shows there is no retry and the redirect is not
// followed.
TEST_F(BrokenPeerTest, TransferFailuresGiveMinusThreeAndTheStatusCodeIsNotExamined)
{
    const std::string ok = ReplyText(Success());
    struct Case {
        const char* name;
        RawPeer::Mode mode;
        std::string response;
        CommandResult expected;
    } cases[] = {
        {"connection dropped", RawPeer::Mode::CloseAfterRequest, "", CommandResult::HttpFailure},
        {"body shorter than announced", RawPeer::Mode::SendThenClose,
         HttpResponse("HTTP/1.1 200 OK", ok.substr(0, 10), ok.size()), CommandResult::HttpFailure},
        {"not HTTP", RawPeer::Mode::SendThenClose, "SSH-2.0-OpenSSH\r\n", CommandResult::HttpFailure},
        {"error status with a JSON body", RawPeer::Mode::SendThenClose,
         HttpResponse("HTTP/1.1 500 Internal Server Error", ok, ok.size()), CommandResult::Success},
        {"error page", RawPeer::Mode::SendThenClose, HttpResponse("HTTP/1.1 404 Not Found", "<h1>404</h1>", 12),
         CommandResult::Failure},
        {"redirect is not followed", RawPeer::Mode::SendThenClose,
         "HTTP/1.1 302 Found\r\nLocation: http://127.12.0.255/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         CommandResult::Failure},
    };
    for (const Case& c : cases) {
        // The peer listens on port 80 of the claimed address before the client exists, so the
        // client's first connection reaches it.
        RawPeer peer(m_claim->address(), c.mode, c.response);
        OVDevice client(m_claim->wideAddress());
        Json::Value reply;
        EXPECT_EQ(client.Nerid_echo(reply), c.expected) << c.name;
        EXPECT_EQ(peer.connections(), 1) << c.name;
    }
}

// The NeverAnswer peer accepts and reads the request, then holds the socket without writing. The
// 500 ms total timeout ends the wait, and the log names the address followed by a reason.
TEST_F(BrokenPeerTest, SilentPeerTimesOut)
{
    RawPeer peer(m_claim->address(), RawPeer::Mode::NeverAnswer);
    OVDevice client(m_claim->wideAddress());
    LogCapture log;
    Json::Value reply;
    EXPECT_EQ(client.Nerid_echo(reply), CommandResult::HttpFailure);
    EXPECT_NE(log.Text().find("OVDevice::HttpPost(): Send failed on " + m_claim->address() + ": "), std::string::npos);
}

// The claim holds only port 81 and nothing listens on port 80, so the connection is refused. The
// log shows the send attempt and its failure, and never reaches "Get Status.", so the client stops
// after the failed send.
TEST_F(BrokenPeerTest, NobodyListeningGivesMinusThreeWithTheReason)
{
    OVDevice client(m_claim->wideAddress());
    LogCapture log;
    Json::Value reply;
    EXPECT_EQ(client.Nerid_echo(reply), CommandResult::HttpFailure);
    const std::string text = log.Text();
    EXPECT_NE(text.find("OVDevice::HttpPost(): Send Request."), std::string::npos);
    EXPECT_NE(text.find("Send failed on " + m_claim->address() + ": "), std::string::npos);
    EXPECT_EQ(text.find("Get Status."), std::string::npos);
}

}  // namespace
