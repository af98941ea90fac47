/*
 * Answers SNMPv1 requests that arrive as raw BER bytes. Parse walks the message down to its
 * variable bindings, and Answer checks the version, community and PDU type. Answer then builds a
 * GetResponse from the same bindings, filling in values only for the two known objects. Every
 * datagram, answered or not, is appended to the record's "snmp" list with its number, sender and
 * outcome. A request that fails parsing or the checks gets no reply, and neither does any request
 * under the "silent" fault.
 */
#include "devsim/SnmpAgent.h"

#include <vector>

#include "devsim/Ber.h"

namespace devsim {
namespace {

constexpr int64_t kNoSuchName = 2;

// One variable binding, kept two ways: as raw BER elements, so the reply can copy the OID and any
// unchanged value byte for byte, and as dotted text for comparison and logging.
struct Binding {
    std::string oidEncoded;  // the whole OID element
    std::string oid;         // dotted
    std::string value;       // the whole value element
};

// Parse fills fields in order and stops at the first error, so fields after the failing one keep
// these defaults.
struct Message {
    int64_t version = -1;
    std::string community;
    unsigned char pdu = 0;
    int64_t requestId = 0;
    std::vector<Binding> bindings;
};

// "" on success, else what is wrong with the message.
std::string Parse(const std::string& bytes, Message& m)
{
    ber::Reader outer(bytes);
    ber::Element message;
    // The datagram must be exactly one SEQUENCE; any bytes after it make the whole message
    // malformed.
    if (!outer.Expect(ber::kSequence, message) || !outer.AtEnd())
        return "not one BER SEQUENCE";
    ber::Reader r(message.content);
    ber::Element community, pdu;
    if (!r.Integer(m.version))
        return "no version";
    if (!r.Expect(ber::kOctetString, community))
        return "no community";
    m.community = community.content;
    // The PDU is accepted with any tag, so its type is judged later in Answer rather than rejected
    // here. Nothing may follow it.
    if (!r.Next(pdu) || !r.AtEnd())
        return "no PDU";
    m.pdu = pdu.tag;
    ber::Reader p(pdu.content);
    // The request's own error fields are read only to step past them; the reply sets its own.
    int64_t errorStatus = 0, errorIndex = 0;
    ber::Element list;
    if (!p.Integer(m.requestId) || !p.Integer(errorStatus) || !p.Integer(errorIndex) ||
        !p.Expect(ber::kSequence, list) || !p.AtEnd())
        return "malformed PDU";
    ber::Reader l(list.content);
    while (!l.AtEnd()) {
        ber::Element vb, oid, value;
        if (!l.Expect(ber::kSequence, vb))
            return "malformed variable binding";
        ber::Reader v(vb.content);
        if (!v.Expect(ber::kOid, oid) || !v.Next(value) || !v.AtEnd())
            return "malformed variable binding";
        m.bindings.push_back(Binding {oid.encoded, ber::OidToText(oid.content), value.encoded});
    }
    return "";
}

const char* PduName(unsigned char tag)
{
    switch (tag) {
    case ber::kGetRequest: return "GetRequest";
    case ber::kGetNextRequest: return "GetNextRequest";
    case ber::kGetResponse: return "GetResponse";
    case 0xA3: return "SetRequest";
    default: return "other";
    }
}

}  // namespace

SnmpAgent::SnmpAgent(const DeviceProfile& profile, Recorder& recorder)
    : m_settings(profile.snmp), m_productName(profile.productName), m_deviceName(profile.deviceName),
      m_recorder(recorder)
{
}

std::optional<std::string> SnmpAgent::Answer(const std::string& request, const std::string& from, bool broadcast)
{
    Json::Value entry(Json::objectValue);
    // Counts every datagram handed to this agent, unparsable ones included, so "n" numbers this
    // device's SNMP entries in arrival order.
    entry["n"] = ++m_count;
    entry["from"] = from;
    entry["broadcast"] = broadcast;
    Message m;
    std::string error = Parse(request, m);
    if (error.empty()) {
        entry["version"] = static_cast<Json::Int64>(m.version);
        entry["communityOk"] = m.community == m_settings.community;  // the community itself is not logged
        entry["pdu"] = PduName(m.pdu);
        entry["requestId"] = static_cast<Json::Int64>(m.requestId);
        for (const Binding& b : m.bindings)
            entry["oids"].append(b.oid);
        // The checks run in this order, and only the first failure is recorded. For example, a
        // request with version 1 and a wrong community is logged as "not SNMPv1".
        if (m.version != 0) {
            error = "not SNMPv1";
        } else if (m.community != m_settings.community) {
            error = "wrong community";
        } else if (m.pdu != ber::kGetRequest) {
            error = "not a GetRequest";
        }
    }
    if (!m_settings.fault.empty())
        entry["fault"] = m_settings.fault;
    // Under the "silent" fault a well-formed, valid request is still recorded but unanswered. It
    // carries no "error" field, only "fault".
    if (!error.empty() || m_settings.fault == "silent") {
        if (!error.empty())
            entry["error"] = error;
        entry["answered"] = false;
        m_recorder.AddRequest("snmp", entry);
        return std::nullopt;
    }

    int64_t errorStatus = 0;
    int64_t errorIndex = 0;
    // Stops at the first unknown object. errorIndex counts from 1, so bindings [productName, x, y]
    // give errorStatus noSuchName and errorIndex 2.
    for (size_t i = 0; i < m.bindings.size() && errorStatus == 0; ++i) {
        if (m.bindings[i].oid != kProductNameOid && m.bindings[i].oid != kDeviceNameOid) {
            errorStatus = kNoSuchName;
            errorIndex = static_cast<int64_t>(i + 1);
        }
    }
    // The fault overrides whatever the loop found and always points at the first binding, even
    // when the request carried none.
    if (m_settings.fault == "errorStatus") {
        errorStatus = m_settings.errorStatus;
        errorIndex = 1;
    }
    // An error response carries the bindings as they came.
    std::string bindings;
    for (const Binding& b : m.bindings) {
        std::string value = b.value;
        // Values are replaced only when errorStatus is 0. Otherwise every value, known objects
        // included, goes back unchanged.
        if (errorStatus == 0 && (b.oid == kProductNameOid || b.oid == kDeviceNameOid))
            value = ber::Encode(ber::kOctetString, b.oid == kProductNameOid ? m_productName : m_deviceName);
        bindings += ber::Encode(ber::kSequence, b.oidEncoded + value);
    }
    const std::string pdu = ber::EncodeInteger(m.requestId) + ber::EncodeInteger(errorStatus) +
        ber::EncodeInteger(errorIndex) + ber::Encode(ber::kSequence, bindings);
    // The reply always carries version 0 and echoes the request's community, which by now equals
    // the profile's.
    const std::string reply = ber::Encode(ber::kSequence,
                                          ber::EncodeInteger(0) + ber::Encode(ber::kOctetString, m.community) +
                                              ber::Encode(ber::kGetResponse, pdu));
    entry["answered"] = true;
    entry["errorStatus"] = static_cast<Json::Int64>(errorStatus);
    m_recorder.AddRequest("snmp", entry);
    return reply;
}

}  // namespace devsim
