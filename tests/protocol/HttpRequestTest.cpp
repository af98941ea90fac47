/*
 * Tests of the HTTP client that carries commands to a device's installer service, and of how the
 * device client reports the result of an exchange. Each fixture case claims a loopback address of
 * its own, then puts either a scripted FakeDevice or a RawPeer that sends fixed bytes on it, and
 * drives HttpRequest through Open, Send and the response getters. Several cases change
 * process-wide state: the time-outs, the proxy environment variables and the debug mode. They put
 * it back before the next case, so the order of setting, sending and resetting matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "FakeDevice.h"
#include "foundation/Settings.h"
#include "platform/HttpRequest.h"
#include "protocol/OVDevice.h"

namespace {

// The last case shows that "charset=" counts only as a parameter after a ';', not inside the media
// type. The other cases show that a quoted value and an upper-case parameter name are both
// accepted.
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

// A named single-byte charset maps 0xE9 to U+00E9, while an empty or unknown name falls back to
// UTF-8. The split literal "a\xFF" "b" ends the hex escape before 'b', and the invalid byte is
// expected to become U+FFFD rather than be dropped.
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

// SetUp claims an address per test so that parallel test processes never share a port, and Url
// puts the installer path on that address.
class HttpRequestTest : public testing::Test {
protected:
    void SetUp() override { m_claim = ClaimAddressForCurrentTest(); }
    std::u16string Url() const { return u"http://" + m_claim->wideAddress() + u"/orb/installer"; }
    std::unique_ptr<LoopbackAddressClaim> m_claim;
};

// The Content-Length of 12 matches the body because é takes one byte in ISO-8859-1, so the body is
// read whole and then decoded by the named charset, not as UTF-8.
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
    // The header text keeps each header with its CRLF, but the status line must not be part of it.
    EXPECT_NE(headers.find(u"X-Device: sim\r\n"), std::u16string::npos);
    EXPECT_EQ(headers.find(u"HTTP/1.1"), std::u16string::npos);
}

// GetResponseAscii succeeds only when the body is read as UTF-8 or with no charset, holds only
// bytes below 0x80 and has no NUL, so that widening it byte by byte gives the same text as
// GetResponseText. When it fails, its output must stay as it was.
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
        // The explicit length in the "nul inside" case keeps the embedded NUL in the body, which a
        // plain char pointer constructor would cut off.
        RawPeer peer(m_claim->address(), RawPeer::Mode::SendThenClose,
                     std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.contentType + "\r\nContent-Length: " +
                         std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n" + c.body);
        HttpRequest request;
        std::string ascii = "left alone";
        // Before Open the call must fail without touching its output; the false branches below
        // depend on the output staying "left alone".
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
    // Each proxy variable points at a port on which nothing of this test listens, so two requests
    // recorded by the device show that neither request went through a proxy.
    FakeDevice device(m_claim->address());
    // A proxy named in the environment must never see a request.
    setenv("http_proxy", "http://127.12.0.255:9", 1);
    setenv("HTTP_PROXY", "http://127.12.0.255:9", 1);
    setenv("all_proxy", "http://127.12.0.255:9", 1);
    // A 60000-character body is large enough that a client could ask for 100-continue; the empty
    // "expect" checked below shows that none was asked for.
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
    // The UTF-16 é reaches the device as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(requests[0].body, "{\"t\":\"\xC3\xA9\"}");
    EXPECT_EQ(requests[0].contentType, "text/plain; charset=UTF-8");
    EXPECT_EQ(requests[1].body.size(), 60000u);
    EXPECT_EQ(requests[1].expect, "");
    // Different client ports show that the second request opened a new connection instead of
    // reusing the first.
    EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
}

// A refused Open leaves nothing to send, so Send and GetStatus fail as well.
TEST_F(HttpRequestTest, RefusesOtherMethodsAndSchemes)
{
    HttpRequest request;
    EXPECT_FALSE(request.Open(u"GET", Url()));
    EXPECT_FALSE(request.Open(u"POST", u"file:///etc/passwd"));
    EXPECT_FALSE(request.Send(u"{}"));
    long status = 0;
    EXPECT_FALSE(request.GetStatus(status));
}

// The peer promises 100000 bytes and sends one more byte every 250 ms. Only the 2 s deadline can
// end the request, which gives a lower bound of 1.5 s and a loose upper bound of 15 s.
TEST_F(HttpRequestTest, AReplyThatDripsEndsAtTheRequestDeadline)
{
    // Four bytes a second never trip the stall limit; only the deadline of
    // the whole request ends it.
    RawPeer peer(m_claim->address(), RawPeer::Mode::Drip,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
    // The shipped time-outs, with the setting's deadline cut to 2 s.
    SetHttpTimeoutsForTesting(HttpTimeouts {});
    // This is set after the timeouts are reset to their defaults, so only the deadline differs
    // from the shipped values.
    SetHttpRequestTimeoutSeconds(2);
    HttpRequest request;
    ASSERT_TRUE(request.Open(u"POST", Url()));
    const auto start = std::chrono::steady_clock::now();
    const bool sent = request.Send(u"{}");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The timeouts are process-wide, so they are restored before any expectation can end the test.
    SetHttpTimeoutsForTesting(HttpTimeouts {});
    EXPECT_FALSE(sent);
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 15.0);
    // "imed out" matches the message whether its first letter is upper or lower case.
    EXPECT_NE(request.ErrorText().find("imed out"), std::string::npos) << request.ErrorText();
}

// Returns an empty string when times is 0.
std::string RepeatedText(const std::string& part, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// Every way a device can fail an exchange, each with the cause it must be
// told by: the peer's behaviour, the limits in force, the expected cause.
TEST_F(HttpRequestTest, AFailedSendNamesItsCause)
{
    // This is a complete, valid reply; it is placed after the interim responses of the continue
    // storm case.
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // The body is 1024 bytes over the response limit, and the expected cause carries the limit
    // itself as its value.
    const std::string huge(HttpRequest::MAX_RESPONSE_BYTES + 1024, 'x');
    // The expected causes show the fields of HttpTimeouts: the third is the whole-request limit in
    // milliseconds (900 gives RequestTimeout 900) and the second is the stall limit in seconds (1
    // gives Stall 1000).
    struct Case {
        const char* name;
        std::optional<RawPeer::Mode> mode;  // none: nothing listens
        std::string response;
        HttpTimeouts timeouts;
        uint32_t threadLimitMs;  // 0: none
        FailureCause cause;
    } cases[] = {
        {"nothing listens", std::nullopt, "", {5000, 5, 5000}, 0, FailureCause::Of(FailureKind::Refused)},
        {"reset", RawPeer::Mode::ResetAfterRequest, "", {5000, 5, 5000}, 0, FailureCause::Of(FailureKind::Reset)},
        {"closed", RawPeer::Mode::CloseAfterRequest, "", {5000, 5, 5000}, 0, FailureCause::Of(FailureKind::Closed)},
        {"cut short",
         RawPeer::Mode::SendThenClose,
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{",
         {5000, 5, 5000},
         0,
         FailureCause::Of(FailureKind::Closed)},
        {"silent, whole limit",
         RawPeer::Mode::NeverAnswer,
         "",
         {5000, 30, 900},
         0,
         FailureCause::TimedOut(TimeLimit::RequestTimeout, 900)},
        {"silent, stall limit",
         RawPeer::Mode::NeverAnswer,
         "",
         {5000, 1, 8000},
         0,
         FailureCause::TimedOut(TimeLimit::Stall, 1000)},
        {"silent, search limit",
         RawPeer::Mode::NeverAnswer,
         "",
         {5000, 30, 8000},
         700,
         FailureCause::TimedOut(TimeLimit::SearchLimit, 700)},
        {"too large",
         RawPeer::Mode::SendThenClose,
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge.size()) + "\r\n\r\n" + huge,
         {5000, 5, 8000},
         0,
         FailureCause::Of(FailureKind::TooLarge, HttpRequest::MAX_RESPONSE_BYTES)},
        {"no status line",
         RawPeer::Mode::SendThenClose,
         "garbage\r\n\r\n{}",
         {5000, 5, 5000},
         0,
         FailureCause::Of(FailureKind::Malformed)},
        {"oversized header",
         RawPeer::Mode::SendThenClose,
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(300 * 1024, 'h') + "\r\nContent-Length: 2\r\n\r\n{}",
         {5000, 5, 5000},
         0,
         FailureCause::Of(FailureKind::HeadersTooLarge)},
        {"2000 header lines of 1 KiB",
         RawPeer::Mode::SendThenClose,
         "HTTP/1.1 200 OK\r\n" + RepeatedText("X-Pad: " + std::string(1015, 'p') + "\r\n", 2000) +
             "Content-Length: 2\r\n\r\n{}",
         {5000, 5, 5000},
         0,
         FailureCause::Of(FailureKind::HeadersTooLarge)},
        {"broken chunking",
         RawPeer::Mode::SendThenClose,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
         {5000, 5, 5000},
         0,
         FailureCause::Of(FailureKind::Malformed)},
        {"continue storm",
         RawPeer::Mode::SendThenClose,
         RepeatedText("HTTP/1.1 100 Continue\r\n\r\n", 200) + ok,
         {5000, 5, 5000},
         0,
         FailureCause::Of(FailureKind::Malformed)},
    };
    // With no mode, no peer is created, so the connection is refused. The 700 ms thread limit is
    // shorter than the 8000 ms deadline, so SearchLimit is the cause there. Each of the 2000 pad
    // lines is 7 + 1015 + 2 = 1024 bytes, about 2 MB in all, so the header size is limited in
    // total and not only line by line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RawPeer> peer;
        if (c.mode)
            peer = std::make_unique<RawPeer>(m_claim->address(), *c.mode, c.response);
        // Both limits are put in place before Open and Send and are removed right after Send. This
        // way the next case and later tests start from the defaults.
        SetHttpTimeoutsForTesting(c.timeouts);
        std::optional<ScopedHttpRequestLimit> limit;
        if (c.threadLimitMs != 0)
            limit.emplace(c.threadLimitMs);
        HttpRequest request;
        ASSERT_TRUE(request.Open(u"POST", Url()));
        EXPECT_FALSE(request.Send(u"{}"));
        limit.reset();
        SetHttpTimeoutsForTesting(HttpTimeouts {});
        // The enums are compared as ints so that gtest can print the values when they differ.
        EXPECT_EQ(static_cast<int>(request.Cause().kind), static_cast<int>(c.cause.kind)) << request.ErrorText();
        EXPECT_EQ(static_cast<int>(request.Cause().limit), static_cast<int>(c.cause.limit)) << request.ErrorText();
        EXPECT_EQ(request.Cause().value, c.cause.value);
    }
}

// Two interim 100 responses before the real one are accepted, unlike the storm of 200 in
// AFailedSendNamesItsCause, and they leave Cause empty.
TEST_F(HttpRequestTest, AFewInterimResponsesAreNoFailure)
{
    RawPeer peer(m_claim->address(), RawPeer::Mode::SendThenClose,
                 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    HttpRequest request;
    ASSERT_TRUE(request.Open(u"POST", Url()));
    ASSERT_TRUE(request.Send(u"{}")) << request.ErrorText();
    EXPECT_FALSE(request.Cause());
    std::u16string text;
    ASSERT_TRUE(request.GetResponseText(text));
    EXPECT_EQ(text, u"{}");
}

// Builds a reply whose Content-Length is the exact size of the body, with no Connection header.
std::string Response(const std::string& statusLine, const std::string& body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The client passes the transport's cause and a reply's HTTP status up;
// the status never decides the result by itself.
TEST_F(HttpRequestTest, TheClientKeepsTheCauseOfItsLastExchange)
{
    // A refusal envelope sent with status 404 gives MissingField, while the cause still records
    // 404. A 200 with a success envelope leaves the cause empty.
    struct Case {
        const char* name;
        std::optional<RawPeer::Mode> mode;
        std::string response;
        CommandResult result;
        FailureCause cause;
    } cases[] = {
        {"nothing listens", std::nullopt, "", CommandResult::HttpFailure, FailureCause::Of(FailureKind::Refused)},
        {"error page", RawPeer::Mode::SendThenClose,
         "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<html></html>",
         CommandResult::Failure, FailureCause::Of(FailureKind::HttpStatus, 500)},
        {"refusal with status 404", RawPeer::Mode::SendThenClose, Response("404 Not Found", ReplyText(Refused())),
         CommandResult::MissingField, FailureCause::Of(FailureKind::HttpStatus, 404)},
        {"answer with status 200", RawPeer::Mode::SendThenClose, Response("200 OK", ReplyText(Success())),
         CommandResult::Success, FailureCause {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RawPeer> peer;
        if (c.mode)
            peer = std::make_unique<RawPeer>(m_claim->address(), *c.mode, c.response);
        // A new client for each case means the LastCause checked below comes only from that case's
        // exchange.
        OVDevice client(m_claim->wideAddress());
        Json::Value reply;
        EXPECT_EQ(CommandResultCode(client.Nerid_echo(reply)), CommandResultCode(c.result));
        EXPECT_EQ(client.LastCause(), c.cause);
    }
}

// -v mirrors the log on standard error, usually a terminal: a reply's
// headers and body reach it escaped, line by line, with no carriage return
// left to move the cursor, whatever line ends the device chose.
TEST_F(HttpRequestTest, TheLogMirrorShowsRepliesWithoutRawControls)
{
    // The body and its Content-Length are built once. The cases differ only in line endings and in
    // a header value that holds a CR and an escape sequence, which the mirror must show as the
    // text \x0d and \x1b.
    const std::string body = ReplyText(Success());
    const std::string length = "Content-Length: " + std::to_string(body.size());
    struct Case {
        const char* name;
        std::string response;
        const char* shown;  // a line the mirror must show
    } cases[] = {
        {"CR LF", "HTTP/1.1 200 OK\r\nX-Device: sim\r\n" + length + "\r\n\r\n" + body, "\nX-Device: sim\n"},
        {"bare LF", "HTTP/1.1 200 OK\nX-Device: sim\n" + length + "\n\n" + body, "\nX-Device: sim\n"},
        {"CR inside a header", "HTTP/1.1 200 OK\r\nX-Device: a\rb\x1b[2J\r\n" + length + "\r\n\r\n" + body,
         "\nX-Device: a\\x0db\\x1b[2J\n"},
    };
    // The debug mode is a global setting; it is saved here and put back after each capture.
    const uint32_t savedMode = DebugSettings.debugMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(m_claim->address(), RawPeer::Mode::SendThenClose, c.response);
        OVDevice client(m_claim->wideAddress());
        Json::Value reply;
        // The mirror is switched on only around the one call being captured. It is switched off
        // again before the expectations, so a failed check cannot leave it on for later cases.
        DebugSettings.debugMode = DEBUG_MODE_DEBUGGER;
        testing::internal::CaptureStderr();
        const CommandResult result = client.Nerid_echo(reply);
        const std::string mirrored = testing::internal::GetCapturedStderr();
        DebugSettings.debugMode = savedMode;
        EXPECT_EQ(CommandResultCode(result), CommandResultCode(CommandResult::Success));
        // The mirror must contain the heading the log writes before a reply's headers, so the
        // captured text is the reply's trace.
        EXPECT_NE(mirrored.find("Respose Header"), std::string::npos) << mirrored;
        EXPECT_NE(mirrored.find(c.shown), std::string::npos) << mirrored;
        EXPECT_EQ(mirrored.find('\r'), std::string::npos) << mirrored;
        EXPECT_EQ(mirrored.find('\x1b'), std::string::npos) << mirrored;
    }
}

// The deadline in milliseconds is the setting in seconds times 1000, so 7 gives 7000. The largest
// setting is expected to stay at the 32-bit maximum. The defaults are restored at the end because
// the setting is process-wide.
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
