#pragma once
// One synchronous HTTP POST of a text body: the request object that the
// device command channel opens, sends and reads, step by step.
//
// Every request object opens its own connection and closes it afterwards: no
// connection or name lookup is reused between objects (each thread keeps one
// reset transfer handle only to save its set-up cost), and no proxy is ever used (so tokens in request bodies never
// reach a proxy named in the environment). The body goes out as UTF-8 with "Content-Type: text/plain; charset=UTF-8";
// the response text is decoded by the charset that the response names, UTF-8 when it names none.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FailureCause.h"

struct HttpTimeouts {
    // Time to establish the connection.
    uint32_t connectMilliseconds = 60000;
    // A transfer that moves (on average) less than one byte a second for
    // this long, sending or waiting for and receiving the response, is
    // abandoned.
    uint32_t stallSeconds = 30;
    // Limit of a whole request, however slowly the response keeps coming
    // (the "HttpRequestTimeout" setting, 120 s by default); 0 for none.
    uint32_t totalMilliseconds = 120000;
};

// The limit of a whole request from the settings, in seconds (0: none).
void SetHttpRequestTimeoutSeconds(uint32_t seconds);

// Tests shorten the time-outs; the defaults are restored by passing
// HttpTimeouts{}.
void SetHttpTimeoutsForTesting(const HttpTimeouts& timeouts);
HttpTimeouts GetHttpTimeouts();

// While it lives, requests made on the constructing thread take at most
// `milliseconds` in all (less when the setting says less). Nests; the inner
// limit holds until it ends.
class ScopedHttpRequestLimit {
public:
    explicit ScopedHttpRequestLimit(uint32_t milliseconds);
    ~ScopedHttpRequestLimit();
    ScopedHttpRequestLimit(const ScopedHttpRequestLimit&) = delete;
    ScopedHttpRequestLimit& operator=(const ScopedHttpRequestLimit&) = delete;

private:
    uint32_t m_nPrevious;
};

class HttpRequest {
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Only "POST" is supported. False when the request object could not be
    // made or the URL is not an http:// URL.
    bool Open(const std::u16string& method, const std::u16string& url);
    // Sends the body and waits for the whole response.
    bool Send(const std::u16string& body);
    // The same with a body that is UTF-8 already; it is moved in, not copied.
    bool SendUtf8(std::string body);
    // Valid after a successful Send.
    bool GetStatus(long& status) const;
    // The response's header lines (without the status line), CR LF separated.
    bool GetAllResponseHeaders(std::u16string& headers) const;
    bool GetResponseText(std::u16string& text) const;
    // The response text as it came, when it is plain ASCII without a NUL in
    // a charset that reads ASCII as ASCII (UTF-8, or none named): the same
    // text as GetResponseText gives, without the wide copy. False otherwise,
    // and before a successful Send.
    bool GetResponseAscii(std::string& text) const;

    // The transfer library's description of the last failure, or "".
    const std::string& ErrorText() const { return m_strError; }
    // Why the last Send failed, by kind (FailureKind::None after a success
    // or when the failure was a local one).
    const FailureCause& Cause() const { return m_cause; }

    // Largest response body accepted; a longer one fails Send.
    static constexpr std::size_t MAX_RESPONSE_BYTES = 16u * 1024u * 1024u;
    // Interim ("100 Continue") responses accepted before the final one; a
    // device that sends more is not answering.
    static constexpr int MAX_INTERIM_RESPONSES = 16;
    // Largest size of all the header lines of an exchange together (the
    // transfer library's own bound); more fails Send as headers too large.
    static constexpr std::size_t MAX_HEADER_BYTES = 300u * 1024u;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    std::string m_strError;
    FailureCause m_cause;
};

// A request body as it goes on the wire (UTF-8).
std::string RequestBodyUtf8(const std::u16string& body);

// Decodes 8-bit text in the named charset (as in a Content-Type header) to
// UTF-16. An empty or unknown charset is read as UTF-8.
std::u16string DecodeCharset(const std::string& charset, const std::string& bytes);
// The charset parameter of a Content-Type value, or "".
std::string CharsetOfContentType(const std::string& contentType);
