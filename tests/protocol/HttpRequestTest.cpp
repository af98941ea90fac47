#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "FakeDevice.h"
#include "platform/HttpRequest.h"
#include "protocol/OVDevice.h"

namespace {

TEST(ContentTypeCharset, FindsTheParameter)
{
    struct Case {
        const char* contentType;
        const char* charset;
    } cases[] = {
        {"application/json", ""},
        {"application/json; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/plain;charset=\"Shift_JIS\"", "Shift_JIS"},
        {"text/plain; CHARSET=utf-8; q=1", "utf-8"},
        {"text/x-charset=no", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharsetOfContentType(c.contentType), c.charset) << c.contentType;
}

TEST(ContentTypeCharset, DecodesByTheNamedCharsetElseUtf8)
{
    EXPECT_EQ(DecodeCharset("ISO-8859-1", "caf\xE9"), u"caf\u00E9");
    EXPECT_EQ(DecodeCharset("", "caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(DecodeCharset("no-such-charset", "caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(DecodeCharset("UTF-8",
                            "a\xFF"
                            "b"),
              u"a\uFFFD"
              "b");
}

class HttpRequestTest : public testing::Test {
protected:
    void SetUp() override { m_claim = ClaimAddressForCurrentTest(); }
    std::u16string Url() const { return u"http://" + m_claim->wideAddress() + u"/orb/installer"; }
    std::unique_ptr<LoopbackAddressClaim> m_claim;
};

TEST_F(HttpRequestTest, ResponseTextFollowsTheResponseCharset)
{
    RawPeer peer(m_claim->address(), RawPeer::Mode::SendThenClose,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=ISO-8859-1\r\n"
                 "X-Device: sim\r\nContent-Length: 12\r\nConnection: close\r\n\r\n{\"v\":\"caf\xE9\"}");
    HttpRequest request;
    ASSERT_TRUE(request.Open(u"POST", Url()));
    ASSERT_TRUE(request.Send(u"{}"));
    long status = 0;
    ASSERT_TRUE(request.GetStatus(status));
    EXPECT_EQ(status, 200);
    std::u16string text;
    ASSERT_TRUE(request.GetResponseText(text));
    EXPECT_EQ(text, u"{\"v\":\"caf\u00E9\"}");
    std::u16string headers;
    ASSERT_TRUE(request.GetAllResponseHeaders(headers));
    EXPECT_NE(headers.find(u"X-Device: sim\r\n"), std::u16string::npos);
    EXPECT_EQ(headers.find(u"HTTP/1.1"), std::u16string::npos);
}

TEST_F(HttpRequestTest, AsciiResponseIsTakenAsItCameOnlyWhenItReadsTheSameWide)
{
    struct Case {
        const char* name;
        const char* contentType;
        std::string body;
        bool ascii;
    } cases[] = {
        {"no charset", "application/json", R"({"v":"abc"})", true},
        {"utf-8 named", "application/json; charset=utf-8", R"({"v":"abc"})", true},
        {"other charset", "application/json; charset=ISO-8859-1", R"({"v":"abc"})", false},
        {"utf-8 beyond ascii", "application/json", "{\"v\":\"caf\xC3\xA9\"}", false},
        {"nul inside", "application/json", std::string("{\"v\":\"a\0b\"}", 12), false},
        {"empty", "application/json", "", true},
    };
    for (const Case& c : cases) {
        RawPeer peer(m_claim->address(), RawPeer::Mode::SendThenClose,
                     std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.contentType +
                         "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n" +
                         c.body);
        HttpRequest request;
        std::string ascii = "left alone";
        EXPECT_FALSE(request.GetResponseAscii(ascii)) << c.name;
        ASSERT_TRUE(request.Open(u"POST", Url()));
        ASSERT_TRUE(request.Send(u"{}")) << c.name << ": " << request.ErrorText();
        ASSERT_EQ(request.GetResponseAscii(ascii), c.ascii) << c.name;
        std::u16string wide;
        ASSERT_TRUE(request.GetResponseText(wide));
        if (c.ascii)
            EXPECT_EQ(std::u16string(ascii.begin(), ascii.end()), wide) << c.name;
        else
            EXPECT_EQ(ascii, "left alone") << c.name;
    }
}

TEST_F(HttpRequestTest, SendsUtf8TextWithoutProxyOrExpectOnFreshConnections)
{
    FakeDevice device(m_claim->address());
    // A proxy named in the environment must never see a request.
    setenv("http_proxy", "http://127.12.0.255:9", 1);
    setenv("HTTP_PROXY", "http://127.12.0.255:9", 1);
    setenv("all_proxy", "http://127.12.0.255:9", 1);
    const std::u16string big(60000, u'x');
    std::u16string bodies[] = {u"{\"t\":\"\u00E9\"}", big};
    for (const std::u16string& body : bodies) {
        HttpRequest request;
        ASSERT_TRUE(request.Open(u"POST", Url()));
        EXPECT_TRUE(request.Send(body)) << request.ErrorText();
    }
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("all_proxy");

    const std::vector<RecordedRequest> requests = device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "{\"t\":\"\xC3\xA9\"}");
    EXPECT_EQ(requests[0].contentType, "text/plain; charset=UTF-8");
    EXPECT_EQ(requests[1].body.size(), 60000u);
    EXPECT_EQ(requests[1].expect, "");
    EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(HttpRequestTest, RefusesOtherMethodsAndSchemes)
{
    HttpRequest request;
    EXPECT_FALSE(request.Open(u"GET", Url()));
    EXPECT_FALSE(request.Open(u"POST", u"file:///etc/passwd"));
    EXPECT_FALSE(request.Send(u"{}"));
    long status = 0;
    EXPECT_FALSE(request.GetStatus(status));
}

TEST_F(HttpRequestTest, AReplyThatDripsEndsAtTheRequestDeadline)
{
    // Four bytes a second never trip the stall limit; only the deadline of
    // the whole request ends it.
    RawPeer peer(m_claim->address(), RawPeer::Mode::Drip,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
    // The shipped time-outs, with the setting's deadline cut to 2 s.
    SetHttpTimeoutsForTesting(HttpTimeouts {});
    SetHttpRequestTimeoutSeconds(2);
    HttpRequest request;
    ASSERT_TRUE(request.Open(u"POST", Url()));
    const auto start = std::chrono::steady_clock::now();
    const bool sent = request.Send(u"{}");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SetHttpTimeoutsForTesting(HttpTimeouts {});
    EXPECT_FALSE(sent);
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 15.0);
    EXPECT_NE(request.ErrorText().find("imed out"), std::string::npos) << request.ErrorText();
}

TEST(HttpRequestDeadline, DefaultsTo120SecondsAndFollowsTheSetting)
{
    EXPECT_EQ(HttpTimeouts {}.totalMilliseconds, 120000u);
    SetHttpRequestTimeoutSeconds(7);
    EXPECT_EQ(GetHttpTimeouts().totalMilliseconds, 7000u);
    SetHttpRequestTimeoutSeconds(0xFFFFFFFFu);
    EXPECT_EQ(GetHttpTimeouts().totalMilliseconds, 0xFFFFFFFFu);  // no wrap to a short limit
    SetHttpTimeoutsForTesting(HttpTimeouts {});
}

}  // namespace
