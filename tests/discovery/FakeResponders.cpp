/*
 * Builds loopback fakes for the discovery tests: a UDP responder that serves from its own thread,
 * records each datagram under a mutex and sends back whatever its handler returns; OSTRA and SNMP
 * handlers built on that responder; an HTTP installer service; and a log redirector. The SNMP side
 * encodes and decodes ASN.1 BER tag-length-value elements through Put16/Put32, Tlv, Join, ReadTlv
 * and OidText. Each fake starts serving in its constructor and stops in its destructor, so a
 * test's scope bounds its lifetime. LogCapture saves the global debug settings on construction and
 * restores them on destruction.
 */
#include "discovery/FakeResponders.h"

#include <httplib.h>
#include <poll.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/CodePage.h"

namespace vx::test {

namespace {

void Put16(Bytes& b, uint16_t v)
{
    // Writes the most significant byte first (network order), so 0x1234 becomes 0x12 then 0x34.
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, uint16_t(v >> 16));
    Put16(b, uint16_t(v));
}

Bytes Tlv(uint8_t tag, const Bytes& content)
{
    Bytes out {tag};
    // Uses the short form for lengths under 128. Otherwise it uses the long form 0x82 plus two
    // length bytes, so 300 bytes of content give 0x82 0x01 0x2C.
    if (content.size() < 0x80) {
        out.push_back(uint8_t(content.size()));
    } else {
        out.push_back(0x82);
        Put16(out, uint16_t(content.size()));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Reads one TLV at pos; false when it does not fit.
bool ReadTlv(const Bytes& b, std::size_t& pos, uint8_t& tag, Bytes& content)
{
    // At least the tag and the first length byte must be present.
    if (pos + 2 > b.size())
        return false;
    tag = b[pos++];
    std::size_t len = b[pos++];
    // In the long form, the low 7 bits count the length bytes that follow. Only 1 or 2 are
    // accepted, so lengths reach at most 65535, and 0 (the indefinite form) is rejected.
    if (len & 0x80) {
        int n = len & 0x7F;
        if (n == 0 || n > 2 || pos + n > b.size())
            return false;
        len = 0;
        while (n--)
            len = (len << 8) | b[pos++];
    }
    // On false, pos may already have moved past the tag; every caller gives up on the whole
    // message at that point.
    if (pos + len > b.size())
        return false;
    content.assign(b.begin() + pos, b.begin() + pos + len);
    pos += len;
    return true;
}

std::string OidText(const Bytes& content)
{
    std::string text;
    unsigned long v = 0;
    bool first = true;
    for (uint8_t c : content) {
        v = (v << 7) | (c & 0x7F);
        if (c & 0x80)
            continue;
        if (first) {
            text = std::to_string(v / 40) + "." + std::to_string(v % 40);
            first = false;
        } else {
            text += "." + std::to_string(v);
        }
        v = 0;
    }
    // Empty content gives an empty string, and a trailing byte that still has its high bit set
    // adds nothing.
    return text;
}

}  // namespace

uint32_t Ipv4(const std::string& text)
{
    uint32_t a = 0;
    // A malformed address throws instead of returning a value.
    if (!ParseIPv4Address(text, a))
        throw std::runtime_error("bad address " + text);
    return a;
}

UdpResponder::UdpResponder(const std::string& address, uint16_t port, Handler handler) : m_handler(std::move(handler))
{
    // A bind failure throws before the thread exists, so no thread is left running.
    if (!m_socket.Create() || !m_socket.Bind(Ipv4(address), port))
        throw std::runtime_error("cannot bind " + address + ":" + std::to_string(port));
    // The thread starts last because Run uses both the socket and the handler.
    m_thread = std::thread([this] { Run(); });
}

UdpResponder::~UdpResponder()
{
    // Run waits at most 20 ms per pass, so the join returns shortly after the flag is set, plus
    // the time of any handler call in progress.
    m_stop = true;
    m_thread.join();
}

void UdpResponder::Run()
{
    Bytes buffer(65536);
    while (!m_stop) {
        // The short wait lets the loop recheck m_stop; a time-out (0) and an error (negative) both
        // just loop.
        if (m_socket.WaitReadable(20) <= 0)
            continue;
        uint32_t source = 0;
        uint16_t sourcePort = 0;
        // MSG_DONTWAIT keeps a readiness report with no datagram behind it from blocking the
        // thread past a stop.
        ssize_t n = m_socket.ReceiveFrom(buffer.data(), buffer.size(), MSG_DONTWAIT, &source, &sourcePort);
        if (n < 0)
            continue;
        // The 64 KiB buffer holds any UDP payload, so requests are recorded whole.
        Bytes request(buffer.begin(), buffer.begin() + n);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The request is recorded before the handler runs, so RequestCount includes requests
            // that get no reply.
            m_requests.push_back(request);
        }
        // The handler runs on this thread without the mutex held; each reply goes to the sender's
        // address and port.
        for (const Bytes& reply : m_handler(request, source, sourcePort))
            m_socket.SendTo(reply.data(), reply.size(), source, sourcePort);
    }
}

std::vector<Bytes> UdpResponder::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock, so the caller can read it while the thread keeps
    // appending.
    return m_requests;
}

int UdpResponder::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

void UdpResponder::SendTo(const Bytes& bytes, uint32_t address, uint16_t port)
{
    // The datagram leaves from the bound socket, so its source is this responder's own address and
    // port.
    m_socket.SendTo(bytes.data(), bytes.size(), address, port);
}

Bytes MakeOstraTextReply(uint16_t attributeId, uint16_t codeSet, const std::string& text, uint16_t status)
{
    // The body holds the item count, object 101, the attribute count, the attribute id, the
    // attribute length (3 + text: two code-set bytes plus one text-length byte), the code set, the
    // text length and the text. For "Vx" it is 17 bytes long.
    Bytes body;
    Put16(body, 1);    // items
    Put32(body, 101);  // object
    Put16(body, 1);    // attributes
    Put16(body, attributeId);
    Put16(body, uint16_t(3 + text.size()));
    Put16(body, codeSet);
    body.push_back(uint8_t(text.size()));
    body.insert(body.end(), text.begin(), text.end());

    // After eight fixed bytes, the body length sits at offset 8, zero padding runs to offset 18,
    // and the status takes offsets 18–19, so the body starts at offset 20.
    Bytes packet {0xCD, 0xCA, 0x10, 0x04, 0x00, 0x66, 0x00, 0x00};
    Put16(packet, uint16_t(body.size()));
    packet.resize(18, 0);
    Put16(packet, status);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

std::unique_ptr<UdpResponder> StartOstraResponder(const std::string& address, std::optional<std::string> productName,
                                                  std::optional<std::string> deviceName)
{
    return std::make_unique<UdpResponder>(
        address, 47545, [productName, deviceName](const Bytes& request, uint32_t, uint16_t) -> std::vector<Bytes> {
            // Only a 34-byte request is answered, and the attribute id is read big-endian from its
            // last two bytes.
            if (request.size() != 34)
                return {};
            const uint16_t attribute = uint16_t((request[32] << 8) | request[33]);
            // When a name is absent, no reply is sent, so the client sees silence.
            if (attribute == 1083 && productName)
                return {MakeOstraTextReply(1083, 3, *productName)};
            if (attribute == 1035 && deviceName)
                return {MakeOstraTextReply(1035, 3, *deviceName)};
            return {};
        });
}

bool DecodeSnmpRequest(const Bytes& message, SnmpRequestSeen& seen, Bytes& requestId)
{
    std::size_t pos = 0;
    uint8_t tag = 0;
    Bytes seq, version, community, pdu;
    // The outer element must be a SEQUENCE; reading then restarts at 0 inside its content for the
    // version INTEGER, the community OCTET STRING and the PDU.
    if (!ReadTlv(message, pos, tag, seq) || tag != 0x30)
        return false;
    pos = 0;
    if (!ReadTlv(seq, pos, tag, version) || tag != 0x02)
        return false;
    if (!ReadTlv(seq, pos, tag, community) || tag != 0x04)
        return false;
    seen.community.assign(community.begin(), community.end());
    // The PDU tag is not checked, only recorded as pduType, so tests can assert which PDU type was
    // sent.
    if (!ReadTlv(seq, pos, tag, pdu))
        return false;
    seen.pduType = tag;
    std::size_t p = 0;
    Bytes errStatus, errIndex, list;
    // The fields are read as request-id, error-status, error-index, then a varbind list that must
    // be a SEQUENCE. The raw request-id bytes are returned so the reply can echo them unchanged.
    if (!ReadTlv(pdu, p, tag, requestId) || !ReadTlv(pdu, p, tag, errStatus) || !ReadTlv(pdu, p, tag, errIndex) ||
        !ReadTlv(pdu, p, tag, list) || tag != 0x30)
        return false;
    std::size_t q = 0;
    Bytes binding;
    seen.bindingCount = 0;
    // Every binding is counted but only the first is parsed. The loop ends quietly at the first
    // element that does not fit.
    while (q < list.size() && ReadTlv(list, q, tag, binding)) {
        if (seen.bindingCount++ == 0) {
            std::size_t r = 0;
            Bytes oid, value;
            uint8_t valueTag = 0;
            if (!ReadTlv(binding, r, tag, oid) || tag != 0x06 || !ReadTlv(binding, r, valueTag, value))
                return false;
            seen.oid = OidText(oid);
            // valueIsNull holds only for an empty NULL (05 00).
            seen.valueIsNull = valueTag == 0x05 && value.empty();
        }
    }
    // An empty varbind list still succeeds, with bindingCount 0 and oid left as it was.
    return true;
}

std::unique_ptr<UdpResponder> StartSnmpAgent(const std::string& address, SnmpAgentConfig config, uint16_t port)
{
    return std::make_unique<UdpResponder>(
        address, port, [config](const Bytes& request, uint32_t, uint16_t) -> std::vector<Bytes> {
            SnmpRequestSeen seen;
            Bytes requestId;
            // A request with another community is dropped, just like an undecodable one.
            if (!DecodeSnmpRequest(request, seen, requestId) || seen.community != config.community)
                return {};
            // Re-encode the name from the request.
            std::size_t pos = 0;
            uint8_t tag;
            Bytes seq;
            // DecodeSnmpRequest has already validated these same elements, so the results of this
            // walk go unchecked.
            ReadTlv(request, pos, tag, seq);
            // Walk to the first binding's OID element bytes.
            std::size_t p = 0;
            Bytes skip, pdu, list, binding, oid;
            ReadTlv(seq, p, tag, skip);
            ReadTlv(seq, p, tag, skip);
            ReadTlv(seq, p, tag, pdu);
            std::size_t q = 0;
            // After four reads, list holds the fourth PDU element, the varbind list.
            for (int i = 0; i < 4; ++i)
                ReadTlv(pdu, q, tag, list);
            std::size_t r = 0;
            ReadTlv(list, r, tag, binding);
            std::size_t s = 0;
            // The raw OID content is kept so the reply echoes it byte for byte rather than
            // re-encoding the dotted text.
            ReadTlv(binding, s, tag, oid);

            auto it = config.values.find(seen.oid);
            // The status is 2 for an OID not in values and 0 otherwise; a set errorStatus replaces
            // either.
            int status = it == config.values.end() ? 2 : 0;
            if (config.errorStatus)
                status = *config.errorStatus;
            Bytes value =
                it == config.values.end() ? Bytes {0x05, 0x00} : Tlv(0x04, Bytes(it->second.begin(), it->second.end()));
            // The binding is wrapped twice, once as the binding SEQUENCE and once as the varbind
            // list SEQUENCE.
            Bytes vb = Tlv(0x30, Tlv(0x30, Join({Tlv(0x06, oid), value})));
            // Tag 0xA2 is the SNMP GetResponse PDU. The error index is 1 (the first binding)
            // whenever the status is non-zero, and the status is cut to one byte.
            Bytes response = Tlv(0xA2,
                                 Join({Tlv(0x02, requestId), Tlv(0x02, Bytes {uint8_t(status)}),
                                       Tlv(0x02, Bytes {uint8_t(status ? 1 : 0)}), vb}));
            Bytes communityBytes(seen.community.begin(), seen.community.end());
            // Version 0 and the request's own community wrap the response.
            return {Tlv(0x30, Join({Tlv(0x02, Bytes {0}), Tlv(0x04, communityBytes), response}))};
        });
}

FakeInstaller::FakeInstaller(const std::string& address, const std::string& tandrilVersion,
                             const std::string& neridVersion)
    : m_server(std::make_unique<httplib::Server>())
{
    // The body is fixed at construction and returned for every POST, whatever the request says.
    const std::string body = "{\"reply\":[{},{\"replyParam\":[{\"commandResult\":\"success\",\"tandrilVersion\":\"" +
        tandrilVersion + "\",\"neridVersion\":\"" + neridVersion + "\"}]}]}";
    m_server->Post("/orb/installer", [this, body](const httplib::Request&, httplib::Response& res) {
        // Every POST to this path counts as an echo.
        ++m_echoes;
        res.set_content(body, "application/json");
    });
    // Binding happens here, before listening, so a busy port throws from the constructor instead
    // of failing on the thread.
    if (!m_server->bind_to_port(address.c_str(), 80))
        throw std::runtime_error("cannot bind " + address + ":80");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Polls about 2 s (2000 × 1 ms) for the server to report running, so a request sent right
    // after construction is served. It goes on without error if the server never starts.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeInstaller::~FakeInstaller()
{
    // stop makes listen_after_bind return, which lets the join finish.
    m_server->stop();
    m_thread.join();
}

LogCapture::LogCapture()
    : m_path("/tmp/vx-discovery-log-" + std::to_string(::getpid()) + ".log"), m_savedMode(DebugSettings.debugMode),
      m_savedPath(DebugSettings.logFilePath)
{
    // Deleting any old file first means Text sees only this capture's output.
    std::remove(m_path.c_str());
    ResetLogStateForTesting();
    DebugSettings.logFilePath = Utf8ToUtf16(m_path);
    DebugSettings.debugMode = DEBUG_MODE_FILE;
}

LogCapture::~LogCapture()
{
    // Settings are restored before the log state is reset and the file deleted.
    DebugSettings.debugMode = m_savedMode;
    DebugSettings.logFilePath = m_savedPath;
    ResetLogStateForTesting();
    std::remove(m_path.c_str());
}

std::string LogCapture::Text() const
{
    std::ifstream in(m_path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    // Decodes the file as UTF-16 little-endian after a two-byte byte-order mark; an odd trailing
    // byte is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)  // after the byte-order mark
        text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return Utf16ToUtf8(text);
}

int LogCapture::Count(const std::string& needle) const
{
    // Matching is per line, so a needle found twice on one line counts once.
    std::istringstream lines(Text());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(needle) != std::string::npos)
            ++count;
    return count;
}

}  // namespace vx::test
