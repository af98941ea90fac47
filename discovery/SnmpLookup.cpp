#include "discovery/SnmpLookup.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "discovery/LookupCancel.h"
#include "discovery/LookupWaits.h"
#include "foundation/Settings.h"
#include "platform/UdpSocket.h"

namespace {

constexpr const char* SNMP_APP_NAME = "vxinstall";

std::mutex g_startLock;
bool g_bSnmpStarted = false;
// The library is built without its own locking: opening and closing a
// session and building a PDU touch process-wide lists and counters, so they
// run one at a time. The wait for the response runs unlocked, each on its
// own session, so lookups on several threads still overlap.
std::mutex g_libraryLock;

// One single-session handle of the library.
class SnmpSession {
public:
    explicit SnmpSession(netsnmp_session& settings)
    {
        std::lock_guard<std::mutex> lock(g_libraryLock);
        m_handle = snmp_sess_open(&settings);
    }
    ~SnmpSession()
    {
        if (m_handle) {
            std::lock_guard<std::mutex> lock(g_libraryLock);
            snmp_sess_close(m_handle);
        }
    }
    SnmpSession(const SnmpSession&) = delete;
    SnmpSession& operator=(const SnmpSession&) = delete;
    void* Get() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

class PduHolder {
public:
    explicit PduHolder(netsnmp_pdu* pdu = nullptr) : m_pdu(pdu) {}
    ~PduHolder()
    {
        if (m_pdu)
            snmp_free_pdu(m_pdu);
    }
    PduHolder(const PduHolder&) = delete;
    PduHolder& operator=(const PduHolder&) = delete;
    netsnmp_pdu* Get() const { return m_pdu; }
    netsnmp_pdu** Out() { return &m_pdu; }
    netsnmp_pdu* Release()
    {
        netsnmp_pdu* p = m_pdu;
        m_pdu = nullptr;
        return p;
    }

private:
    netsnmp_pdu* m_pdu;
};

// $XDG_CACHE_HOME/vxinstall/snmp, or ~/.cache/vxinstall/snmp; "" when
// neither names an absolute folder.
std::string SnmpPersistentDirectory()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/vxinstall/snmp";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/vxinstall/snmp";
    return {};
}

bool EnsureStarted()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_bSnmpStarted)
        return true;
    // MIB files are slow to load and never needed: every identifier is
    // numeric. Configuration and persistent files are neither read nor
    // written.
    netsnmp_setenv("MIBS", "", 1);
    netsnmp_set_mib_directory("");
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_CONFIG_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    // The library still makes a folder for certificate indexes when it
    // starts (/var/lib/snmp by default, "Created directory: ..." on stderr):
    // it gets one of ours, and its messages are off before it starts.
    const std::string persistent = SnmpPersistentDirectory();
    if (!persistent.empty())
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, persistent.c_str());
    // The library's own messages would go to stderr; failures reach the
    // diagnostic log through the callers instead.
    snmp_disable_log();
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    init_snmp(SNMP_APP_NAME);
    g_bSnmpStarted = true;
    return true;
}

// One attempt on a fresh session. True when a response was read.
bool GetOnce(const std::string& address, const std::vector<unsigned long>& objectId, uint32_t waitMs,
             SnmpGetResult& result)
{
    const std::string& community = DebugSettings.snmpCommunity;
    std::string peer = "udp:" + address + ":" + std::to_string(GetLookupWaits().snmpPort.load());

    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    settings.peername = const_cast<char*>(peer.c_str());
    settings.community = reinterpret_cast<u_char*>(const_cast<char*>(community.data()));
    settings.community_len = community.size();
    settings.timeout = static_cast<long>(waitMs) * 1000;
    settings.retries = 0;

    SnmpSession session(settings);
    if (!session.Get())
        return false;

    PduHolder request;
    {
        std::lock_guard<std::mutex> lock(g_libraryLock);
        *request.Out() = snmp_pdu_create(SNMP_MSG_GET);
        if (!request.Get())
            return false;
        std::vector<oid> name(objectId.begin(), objectId.end());
        if (!snmp_add_null_var(request.Get(), name.data(), name.size()))
            return false;
    }

    PduHolder response;
    // The library frees the request once it has been sent.
    int status = snmp_sess_synch_response(session.Get(), request.Release(), response.Out());
    if (status != STAT_SUCCESS || !response.Get())
        return false;
    return ReadSnmpResponse(*response.Get(), result);
}

}  // namespace

bool ParseDottedOid(const std::string& text, std::vector<unsigned long>& oidOut)
{
    oidOut.clear();
    std::size_t i = (!text.empty() && text[0] == '.') ? 1 : 0;
    if (i >= text.size())
        return false;
    while (i < text.size()) {
        unsigned long v = 0;
        std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (v > 0xFFFFFFFFul / 10)
                return false;
            v = v * 10 + static_cast<unsigned long>(text[i] - '0');
            ++i;
        }
        if (i == start || v > 0xFFFFFFFFul || oidOut.size() >= MAX_OID_LEN)
            return false;
        oidOut.push_back(v);
        if (i < text.size()) {
            if (text[i] != '.' || i + 1 == text.size())
                return false;
            ++i;
        }
    }
    return true;
}

std::string FormatDottedOid(const unsigned long* oidIn, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i)
            text += '.';
        text += std::to_string(oidIn[i]);
    }
    return text;
}

bool ReadSnmpResponse(const snmp_pdu& response, SnmpGetResult& result)
{
    result.errorStatus = response.errstat;
    const netsnmp_variable_list* vb = response.variables;
    if (!vb)
        return false;
    static_assert(sizeof(oid) == sizeof(unsigned long), "oid is unsigned long");
    result.objectText =
        FormatDottedOid(reinterpret_cast<const unsigned long*>(vb->name), vb->name ? vb->name_length : 0);
    result.valueType = vb->type;
    // Whatever the type, val points at val_len bytes of the value.
    if (vb->val.string && vb->val_len > 0)
        result.value.assign(vb->val.string, vb->val.string + vb->val_len);
    else
        result.value.clear();
    return true;
}

bool StartSnmp()
{
    return EnsureStarted();
}

void SnmpCleanup()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_bSnmpStarted) {
        std::lock_guard<std::mutex> libraryLock(g_libraryLock);
        snmp_shutdown(SNMP_APP_NAME);
        g_bSnmpStarted = false;
    }
}

std::unique_ptr<SnmpGetResult> SnmpGet(const std::string& address, const std::string& object)
{
    auto result = std::make_unique<SnmpGetResult>();
    std::vector<unsigned long> name;
    // The library would take a host name, or another transport, from the
    // peer text; only a dotted IPv4 address is ever handed on, rewritten
    // from its parsed value.
    uint32_t host = 0;
    if (!ParseIPv4Address(address, host))
        return result;
    const std::string peer = FormatIPv4Address(host);
    const bool validObject = ParseDottedOid(object, name);
    const int attempts = GetLookupWaits().snmpAttempts.load();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (LookupCancelled())
            break;
        if (validObject && EnsureStarted() && GetOnce(peer, name, GetLookupWaits().snmpAttemptMs.load(), *result) &&
            result->errorStatus == 0 && !result->objectText.empty())
            return result;
        if (attempt == attempts)
            break;
        result = std::make_unique<SnmpGetResult>();
    }
    return result;
}

int SnmpGetString(const std::string& address, const std::string& object, char* buffer, std::size_t& size,
                  std::unique_ptr<SnmpGetResult>& holder)
{
    holder.reset();
    holder = SnmpGet(address, object);
    if (holder->errorStatus != 0 || holder->objectText.empty())
        return -1;
    const std::size_t length = holder->value.size();
    if (size < length + 1) {
        size = length + 1;
        return -2;
    }
    if (length)
        std::memcpy(buffer, holder->value.data(), length);
    buffer[length] = '\0';
    size = length + 1;
    return 0;
}
