/*
 * Sends an HTTP POST through libcurl and keeps what the exchange returned. Open checks the method
 * and URL. SendUtf8 resets the previous exchange, sets up the transfer and performs it, while
 * callbacks collect the body and headers within fixed caps. The getters then read the kept
 * results, and only after a successful Send. Timeouts come from process-wide atomics, which a
 * thread-local ScopedHttpRequestLimit can tighten for the calling thread. A failed transfer is
 * sorted into a FailureCause from the callbacks' flags, the libcurl code and the error text.
 */
#include "platform/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <string_view>

#include "platform/CodePage.h"

namespace {

// Initial values are those of a default-constructed HttpTimeouts. They are atomics so any thread
// may change them while requests read them.
std::atomic<uint32_t> g_connectMilliseconds {HttpTimeouts {}.connectMilliseconds};
std::atomic<uint32_t> g_stallSeconds {HttpTimeouts {}.stallSeconds};
std::atomic<uint32_t> g_totalMilliseconds {HttpTimeouts {}.totalMilliseconds};
// The calling thread's own limit of a whole request (0: none).
thread_local uint32_t t_threadLimitMilliseconds = 0;

// A transfer handle. Making one costs allocations and, at its first
// transfer, the internal event loop with its wake-up socket pair; each
// thread keeps one spare handle, reset to its defaults, for the next
// request. Only the handle is kept: every request still opens a fresh
// connection and closes it afterwards (FRESH_CONNECT, FORBID_REUSE).
// Each thread's spare transfer handle (see CurlEasy).
thread_local std::unique_ptr<CURL, void (*)(CURL*)> t_spareHandle {nullptr, &curl_easy_cleanup};

class CurlEasy {
public:
    // m_h is null if curl_easy_init fails, and Open reports that.
    CurlEasy() : m_h(t_spareHandle ? t_spareHandle.release() : curl_easy_init()) {}
    ~CurlEasy()
    {
        // The handle goes to the spare slot only when the slot is empty, so a second live handle
        // on the same thread is destroyed instead. curl_easy_reset clears options such as the
        // callback data that pointed into the old Impl.
        if (m_h && !t_spareHandle) {
            curl_easy_reset(m_h);
            t_spareHandle.reset(m_h);
        } else if (m_h) {
            curl_easy_cleanup(m_h);
        }
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CURL* get() const { return m_h; }

private:
    CURL* m_h;
};

std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsUtf8Name(const std::string& charset)
{
    const std::string lower = ToLowerAscii(charset);
    // An empty name counts as UTF-8, so a response without a charset parameter is decoded as
    // UTF-8.
    return lower.empty() || lower == "utf-8" || lower == "utf8";
}

bool IsAfter(const std::string& text, const char* part)
{
    // A plain substring test anywhere in the text.
    return text.find(part) != std::string::npos;
}

// The cause of a failed transfer from the library's code, the system's
// error number and what the transfer got to.
FailureCause ClassifyFailure(CURL* h, CURLcode rc, const std::string& errorText, const HttpTimeouts& timeouts,
                             TimeLimit wholeLimit)
{
    // The system's error number is kept for a failed connect only; later
    // failures tell a reset by their text.
    long osError = 0;
    // CURLINFO_OS_ERRNO holds the errno of the last failed connect attempt.
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
    const bool reset = IsAfter(errorText, "reset by peer") || IsAfter(errorText, "Broken pipe");
    curl_off_t connected = 0;
    // A connect time of 0 means no connection had been made when the transfer ended.
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
        return FailureCause::Of(osError == ECONNREFUSED ? FailureKind::Refused : FailureKind::Unreachable);
    case CURLE_OPERATION_TIMEDOUT: {
        // "too slow" is libcurl's text for the low-speed abort, which the stall setting controls.
        if (IsAfter(errorText, "too slow"))
            return FailureCause::TimedOut(TimeLimit::Stall, timeouts.stallSeconds * 1000u);
        const uint32_t whole = timeouts.totalMilliseconds;
        // Example: connect 5000 ms and total 30000 ms with no connection gives a Connect timeout
        // of 5000. With a total of 3000 ms, the total would have fired first, so the whole-request
        // limit is reported with 3000.
        if (connected == 0 && (whole == 0 || timeouts.connectMilliseconds < whole))
            return FailureCause::TimedOut(TimeLimit::Connect, timeouts.connectMilliseconds);
        return FailureCause::TimedOut(wholeLimit, whole);
    }
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR: return FailureCause::Of(reset ? FailureKind::Reset : FailureKind::Closed);
    case CURLE_RECV_ERROR:
        if (reset)
            return FailureCause::Of(FailureKind::Reset);
        if (IsAfter(errorText, "Too large response headers"))
            return FailureCause::Of(FailureKind::HeadersTooLarge);
        // Broken chunking reads as a receive error too.
        return FailureCause::Of(IsAfter(errorText, "chunk") ? FailureKind::Malformed : FailureKind::Closed);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // a reply without a status line (HTTP/0.9)
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return FailureCause::Of(FailureKind::Malformed);
    case CURLE_OUT_OF_MEMORY:
        // The library refuses a header line beyond its limit this way.
        return connected != 0 ? FailureCause::Of(FailureKind::HeadersTooLarge) : FailureCause {};
    default: return FailureCause {};
    }
}

}  // namespace

void SetHttpTimeoutsForTesting(const HttpTimeouts& timeouts)
{
    g_connectMilliseconds = timeouts.connectMilliseconds;
    g_stallSeconds = timeouts.stallSeconds;
    g_totalMilliseconds = timeouts.totalMilliseconds;
}

void SetHttpRequestTimeoutSeconds(uint32_t seconds)
{
    // The product is taken in 64 bits and then clamped. For example, 5,000,000 s gives 5e9 ms,
    // which becomes UINT32_MAX.
    g_totalMilliseconds = static_cast<uint32_t>(std::min<uint64_t>(uint64_t {seconds} * 1000u, UINT32_MAX));
}

namespace {
// Whether this thread's own limit, not the setting, bounds a whole request.
bool ThreadLimitApplies(uint32_t setting)
{
    // Example: a thread limit of 2000 applies under a setting of 0 (no limit) or 30000, but not
    // under a setting of 1000.
    return t_threadLimitMilliseconds != 0 && (setting == 0 || t_threadLimitMilliseconds < setting);
}
}  // namespace

HttpTimeouts GetHttpTimeouts()
{
    HttpTimeouts t;
    t.connectMilliseconds = g_connectMilliseconds;
    t.stallSeconds = g_stallSeconds;
    t.totalMilliseconds = g_totalMilliseconds;
    if (ThreadLimitApplies(t.totalMilliseconds))
        t.totalMilliseconds = t_threadLimitMilliseconds;
    return t;
}

// The previous value is saved, so nested scopes restore in reverse order. Only the calling thread
// is affected.
ScopedHttpRequestLimit::ScopedHttpRequestLimit(uint32_t milliseconds) : m_nPrevious(t_threadLimitMilliseconds)
{
    t_threadLimitMilliseconds = milliseconds;
}

ScopedHttpRequestLimit::~ScopedHttpRequestLimit()
{
    t_threadLimitMilliseconds = m_nPrevious;
}

std::string CharsetOfContentType(const std::string& contentType)
{
    const std::string lower = ToLowerAscii(contentType);
    const auto skipBlanks = [&lower](size_t p) { return std::min(lower.find_first_not_of(" \t", p), lower.size()); };
    // Searches the lowered copy but cuts from the original text. Lowering keeps the length, so the
    // positions match. Example: text/html; Charset="UTF-8" yields UTF-8.
    for (size_t pos = lower.find("charset"); pos != std::string::npos; pos = lower.find("charset", pos + 7)) {
        // Only as a parameter: preceded by ';' or white space.
        if (pos == 0 || std::string_view("; \t").find(lower[pos - 1]) == std::string_view::npos)
            continue;
        size_t p = skipBlanks(pos + 7);
        if (p >= lower.size() || lower[p] != '=')
            continue;
        p = skipBlanks(p + 1);
        if (p < contentType.size() && contentType[p] == '"')
            return contentType.substr(p + 1, contentType.find('"', p + 1) - p - 1);
        return contentType.substr(p, contentType.find_first_of("; \t", p) - p);
    }
    return std::string();
}

std::u16string DecodeCharset(const std::string& charset, const std::string& bytes)
{
    // Names iconv cannot open fall through to UTF-8 decoding, where invalid bytes become U+FFFD.
    if (!IsUtf8Name(charset)) {
        std::u16string out;
        if (CharsetToUtf16(charset, bytes, out))
            return out;
    }
    return Utf8ToUtf16(bytes);
}

struct HttpRequest::Impl {
    CurlEasy easy;
    // Built on the first Send and reused by every later Send of this request.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList {nullptr, &curl_slist_free_all};
    std::string url;
    std::string body;
    bool opened = false;
    // What one Send got; cleared before each.
    struct Exchange {
        std::string responseBody;
        std::string responseHeaders;
        std::string contentType;
        long status = 0;
        bool sent = false;
        bool tooLarge = false;
        // Counts every status line, the final one included.
        int interimResponses = 0;
        bool tooManyInterim = false;
        std::size_t headerBytes = 0;  // every header line of the exchange
        bool headersTooLarge = false;
    } x;
    // libcurl writes its message here during the transfer. Being a member, it lives as long as the
    // handle can use it.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        const size_t n = size * count;
        // The check comes before appending, so the body never exceeds MAX_RESPONSE_BYTES.
        if (d->x.responseBody.size() + n > HttpRequest::MAX_RESPONSE_BYTES) {
            d->x.tooLarge = true;
            // The flag tells Send why libcurl reports a write error.
            return 0;  // aborts the transfer
        }
        d->x.responseBody.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        const size_t n = size * count;
        const std::string_view line(data, n);
        // Counts status lines and blank lines too, across every interim response.
        d->x.headerBytes += n;
        if (d->x.headerBytes > HttpRequest::MAX_HEADER_BYTES) {
            d->x.headersTooLarge = true;
            return 0;  // aborts the transfer
        }
        if (line.substr(0, 5) == "HTTP/") {
            // A new response begins (after an interim one): keep only its lines.
            // Every status line but the last opens an interim response.
            if (++d->x.interimResponses > HttpRequest::MAX_INTERIM_RESPONSES + 1) {
                d->x.tooManyInterim = true;
                return 0;  // aborts the transfer
            }
            d->x.responseHeaders.clear();
            return n;
        }
        if (line == "\r\n" || line == "\n")
            return n;
        // Header text past the cap is dropped, but the transfer goes on.
        if (d->x.responseHeaders.size() + n <= HttpRequest::MAX_RESPONSE_BYTES)
            d->x.responseHeaders.append(line);
        return n;
    }
};

HttpRequest::HttpRequest()
{
    static std::once_flag curlInitialised;
    // curl_global_init may run only once per process and is not thread-safe, so call_once guards
    // it.
    std::call_once(curlInitialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_pImpl = std::make_unique<Impl>();
}

HttpRequest::~HttpRequest() = default;

bool HttpRequest::Open(const std::u16string& method, const std::u16string& url)
{
    Impl& d = *m_pImpl;
    m_strError.clear();
    if (!d.easy.get()) {
        m_strError = "cannot create the transfer handle";
        return false;
    }
    // The method must match exactly; case counts.
    if (method != u"POST") {
        m_strError = "only POST is supported";
        return false;
    }
    d.url = Utf16ToUtf8(url);
    // The scheme is checked without regard to case. A URL shorter than seven characters simply
    // fails the comparison.
    if (ToLowerAscii(d.url.substr(0, 7)) != "http://") {
        m_strError = "not an http:// URL";
        return false;
    }
    d.opened = true;
    return true;
}

std::string RequestBodyUtf8(const std::u16string& body)
{
    // Command texts are plain ASCII nearly always: narrow those directly.
    if (std::all_of(body.begin(), body.end(), [](char16_t c) { return c < 0x80; }))
        return std::string(body.begin(), body.end());
    return Utf16ToUtf8(body);
}

bool HttpRequest::Send(const std::u16string& body)
{
    return SendUtf8(RequestBodyUtf8(body));
}

bool HttpRequest::SendUtf8(std::string body)
{
    Impl& d = *m_pImpl;
    m_strError.clear();
    if (!d.opened) {
        m_strError = "request not open";
        return false;
    }
    d.body = std::move(body);
    // Clearing the exchange makes sent false, so the getters report nothing from an earlier Send
    // if this one fails.
    d.x = Impl::Exchange {};
    m_cause = FailureCause {};

    if (!d.headerList) {
        d.headerList.reset(curl_slist_append(nullptr, "Content-Type: text/plain; charset=UTF-8"));
        // No "Expect: 100-continue": the body follows the headers at once.
        if (!d.headerList || !curl_slist_append(d.headerList.get(), "Expect:")) {
            d.headerList.reset();
            m_strError = "out of memory";
            return false;
        }
    }
    const HttpTimeouts timeouts = GetHttpTimeouts();
    // SearchLimit names this thread's scoped limit in a timeout cause; RequestTimeout names the
    // process-wide setting.
    const TimeLimit wholeLimit = ThreadLimitApplies(g_totalMilliseconds) ? TimeLimit::SearchLimit : TimeLimit::RequestTimeout;
    CURL* h = d.easy.get();
    curl_easy_setopt(h, CURLOPT_URL, d.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy, together with NOPROXY "*", keeps any proxy from the environment out of the
    // request.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // The handle may be a kept one: no name lookup is kept from an earlier request either.
    curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectMilliseconds));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Aborts the transfer when it stays under 1 byte per second for stallSeconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stallSeconds));
    // libcurl treats 0 as no overall limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.totalMilliseconds));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying. d.body stays unchanged until perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, d.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(d.body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, d.headerList.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &d);
    d.errorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, d.errorBuffer);

    // Blocks until the exchange ends, fails, or hits a limit.
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // Callback aborts come first, because libcurl reports them only as generic write errors.
        if (d.x.tooLarge)
            m_strError = "response larger than the accepted maximum";
        else if (d.x.tooManyInterim)
            m_strError = "too many interim responses";
        else if (d.x.headersTooLarge)
            m_strError = "response headers larger than the accepted maximum";
        else
            m_strError = d.errorBuffer[0] ? d.errorBuffer : curl_easy_strerror(rc);
        m_cause = d.x.tooLarge    ? FailureCause::Of(FailureKind::TooLarge, MAX_RESPONSE_BYTES)
            : d.x.tooManyInterim  ? FailureCause::Of(FailureKind::Malformed)
            : d.x.headersTooLarge ? FailureCause::Of(FailureKind::HeadersTooLarge)
                                : ClassifyFailure(h, rc, m_strError, timeouts, wholeLimit);
        return false;
    }
    // The status of the final response, after any interim ones.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &d.x.status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        d.x.contentType = contentType;
    d.x.sent = true;
    return true;
}

bool HttpRequest::GetStatus(long& status) const
{
    if (!m_pImpl->x.sent)
        return false;
    status = m_pImpl->x.status;
    return true;
}

bool HttpRequest::GetAllResponseHeaders(std::u16string& headers) const
{
    if (!m_pImpl->x.sent)
        return false;
    // ISO-8859-1 maps every byte to one code point, so any header bytes decode.
    headers = DecodeCharset("ISO-8859-1", m_pImpl->x.responseHeaders);
    return true;
}

bool HttpRequest::GetResponseAscii(std::string& text) const
{
    const Impl& d = *m_pImpl;
    // Only a UTF-8 or unspecified charset qualifies, and only a body with no NUL and no byte at or
    // above 0x80.
    if (!d.x.sent || !IsUtf8Name(CharsetOfContentType(d.x.contentType)))
        return false;
    if (!std::all_of(d.x.responseBody.begin(), d.x.responseBody.end(),
                     [](char c) { return c != 0 && static_cast<unsigned char>(c) < 0x80; }))
        return false;
    text = d.x.responseBody;
    return true;
}

bool HttpRequest::GetResponseText(std::u16string& text) const
{
    if (!m_pImpl->x.sent)
        return false;
    // A charset that is missing or that iconv cannot open decodes as UTF-8.
    text = DecodeCharset(CharsetOfContentType(m_pImpl->x.contentType), m_pImpl->x.responseBody);
    return true;
}
