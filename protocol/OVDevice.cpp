#include "protocol/OVDevice.h"

#include <cstring>

#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/HttpRequest.h"
#include "protocol/CommandDocument.h"

namespace {

// The URL buffer holds 127 characters and the NUL.
constexpr std::size_t MAX_URL_CHARS = 127;

// The code-page conversions of the command texts. Text that is plain ASCII
// (as nearly every command and reply is) reads the same in every ANSI code
// page and is widened or narrowed directly; like the conversions, it ends
// at the first NUL.
template <class From, class To>
bool ConvertAscii(const From& in, To& out)
{
    std::size_t length = 0;
    while (length < in.size() && in[length] != 0) {
        if (static_cast<uint32_t>(in[length]) >= 0x80) return false;
        ++length;
    }
    out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

// Plain ASCII without a NUL. Eight bytes at a time: the install bodies are
// 40 KiB each.
bool IsAscii(const std::string& text)
{
    constexpr uint64_t kLow = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char* p = text.data();
    std::size_t left = text.size();
    uint64_t bad = 0;
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // A high bit set, or a zero byte.
        bad |= (word | ((word - kLow) & ~word)) & kHigh;
    }
    for (; left > 0; ++p, --left)
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == 0) return false;
    return bad == 0;
}

bool NarrowToWide(const std::string& in, std::u16string& out)
{
    return ConvertAscii(in, out) || AstringToWstring(in, out);
}

bool WideToNarrow(const std::u16string& in, std::string& out)
{
    return ConvertAscii(in, out) || WstringToAstring(in, out);
}

}  // namespace

OVDevice::OVDevice(const std::u16string& address) : m_strAddress(address)
{
    m_strUrl = u"http://" + address + u"/orb/installer";
    if (m_strUrl.size() > MAX_URL_CHARS) m_strUrl.resize(MAX_URL_CHARS);
}

void OVDevice::SetCredentials(const DeviceCredentials& credentials)
{
    m_credentials = credentials;
    m_bHasCredentials = 1;
}

int OVDevice::HttpPost(const std::u16string& url, const std::u16string& body, std::u16string& responseText)
{
    return PostUtf8(url, RequestBodyUtf8(body), responseText);
}

int OVDevice::PostUtf8(const std::u16string& url, std::string body, std::u16string& responseText)
{
    int result = -3;

    HttpRequest request;
    const bool opened = request.Open(u"POST", url);
    WriteLog(u"OVDevice::HttpPost():WinHttpRequest Open \n");
    if (!opened) {
        WriteLog(u"OVDevice::HttpPost(): Open failed: %s\n", Utf8ToUtf16(request.ErrorText()));
        return result;
    }

    const bool sent = request.SendUtf8(std::move(body));
    WriteLog(u"OVDevice::HttpPost(): Send Request.\n");
    if (!sent) {
        WriteLog(u"OVDevice::HttpPost(): Send failed on %s: %s\n", m_strAddress, Utf8ToUtf16(request.ErrorText()));
        return result;
    }

    long status = 0;
    const bool gotStatus = request.GetStatus(status);
    WriteLog(u"OVDevice::HttpPost(): Get Status.\n");

    // Decoding the headers costs a converter per reply: only for a line
    // that is written.
    std::u16string headers;
    if (IsLogOutputOn() && request.GetAllResponseHeaders(headers))
        WriteLog(u"OVDevice::HttpPost():Respose Header %s:\n%s\n", m_strAddress, headers);
    if (!gotStatus) return result;

    std::u16string text;
    const bool gotText = request.GetResponseText(text);
    WriteLog(u"OVDevice::HttpPost(): Response text.\n");
    if (!gotText) return result;

    // Masking costs a pass over the whole reply: only for a line that is written.
    if (IsLogOutputOn())
        WriteLog(u"OVDevice::HttpPost():Respose TEXT %s:\n%s\n", m_strAddress, MaskSecretValues(text));
    responseText = std::move(text);
    result = 0;
    return result;
}

int OVDevice::SendCommand(const Json::Value& request, Json::Value& reply)
{
    return SendCommandText(WriteCompactJson(request), reply);
}

int OVDevice::SendCommandText(std::string text, Json::Value& reply)
{
    std::u16string response;
    int posted;
    if (IsAscii(text)) {
        // The same in every code page and in UTF-8: no round trip through
        // wide text for the (large) install bodies.
        posted = PostUtf8(m_strUrl, std::move(text), response);
    } else {
        std::u16string wideText;
        if (!NarrowToWide(text, wideText)) return -1;
        posted = HttpPost(m_strUrl, wideText, response);
    }
    if (posted != 0) return posted;
    return ReadCommandReply(response, reply);
}

int ReadCommandReply(const std::u16string& responseText, Json::Value& reply)
{
    std::string narrowResponse;
    if (!WideToNarrow(responseText, narrowResponse)) return -1;
    if (!ParseJsonText(narrowResponse, reply)) {
        // Nothing of a text that is not JSON counts, not even a part that
        // parsed before the fault.
        reply = Json::Value();
        return -1;
    }
    return 0;
}

bool OVDevice::CheckCommandResult(const Json::Value& reply)
{
    const std::optional<std::string> result = ReadReplyString(reply, "commandResult");
    return result && *result == "success";
}

int OVDevice::Nerid_echo(Json::Value& reply)
{
    Json::Value params(Json::arrayValue);
    params.append(Json::Value());
    const int rc = SendCommand(MakeCommandRequest("echo", params), reply);
    if (rc != 0) return rc;
    return CheckCommandResult(reply) ? 0 : 2;
}
