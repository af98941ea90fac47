#pragma once
// In-test stand-ins for a device's OSTRA responder, SNMP agent and
// installer command service, each bound to a loopback address of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UdpSocket.h"

namespace httplib {
class Server;
}

namespace vx::test {

using Bytes = std::vector<uint8_t>;

// Answers datagrams on address:port from a thread until destroyed. The
// handler returns the datagrams to send back to the sender (none, one or
// several).
class UdpResponder {
public:
    using Handler = std::function<std::vector<Bytes>(const Bytes& request, uint32_t source, uint16_t sourcePort)>;
    UdpResponder(const std::string& address, uint16_t port, Handler handler);
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    std::vector<Bytes> Requests() const;
    int RequestCount() const;
    // Sends bytes from this responder's socket to address:port.
    void SendTo(const Bytes& bytes, uint32_t address, uint16_t port);

private:
    void Run();
    UdpSocket m_socket;
    Handler m_handler;
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_requests;
    std::thread m_thread;
};

// An OSTRA reply carrying one text attribute.
Bytes MakeOstraTextReply(uint16_t attributeId, uint16_t codeSet, const std::string& text, uint16_t status = 1);

// OSTRA responder answering 1083 with productName and 1035 with deviceName
// (no answer for a name that is absent).
std::unique_ptr<UdpResponder> StartOstraResponder(const std::string& address, std::optional<std::string> productName,
                                                  std::optional<std::string> deviceName);

// What the fake SNMP agent saw in a request.
struct SnmpRequestSeen {
    std::string community;
    int pduType = 0;
    std::string oid;
    bool valueIsNull = false;
    int bindingCount = 0;
};
bool DecodeSnmpRequest(const Bytes& message, SnmpRequestSeen& seen, Bytes& requestId);

// SNMP agent answering GETs of the objects in values (dotted OID -> octets);
// other objects get error-status 2 (noSuchName). errorStatus overrides the
// status of every answer when set.
struct SnmpAgentConfig {
    std::map<std::string, std::string> values;
    std::optional<int> errorStatus;
    std::string community = "public";  // requests with another one are dropped
};
std::unique_ptr<UdpResponder> StartSnmpAgent(const std::string& address, SnmpAgentConfig config, uint16_t port = 161);

// Installer command service on address:80 answering "echo" with the two
// versions.
class FakeInstaller {
public:
    FakeInstaller(const std::string& address, const std::string& tandrilVersion, const std::string& neridVersion);
    ~FakeInstaller();
    FakeInstaller(const FakeInstaller&) = delete;
    FakeInstaller& operator=(const FakeInstaller&) = delete;
    int EchoCount() const { return m_echoes.load(); }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<int> m_echoes {0};
};

uint32_t Ipv4(const std::string& text);

// Sends the diagnostic log to a file of its own while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The log so far, as UTF-8.
    std::string Text() const;
    // How many lines contain needle.
    int Count(const std::string& needle) const;

private:
    std::string m_path;
    uint32_t m_savedMode;
    std::u16string m_savedPath;
};

}  // namespace vx::test
