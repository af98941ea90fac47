/*
 * Wires one simulated device together and hands each enabled service to its transport. The
 * recorder is built before the installer, OSTRA and SNMP parts, which take it in their
 * constructors and share it. UDP services are only registered with the hub here. HTTP goes to a
 * cpp-httplib frontend, a shared raw acceptor, or a raw acceptor of the device's own.
 */
#include "devsim/SimDevice.h"

namespace devsim {

SimDevice::SimDevice(std::string address, DeviceProfile profile, const std::string& recordPath, StopSignal& stop)
    : m_address(std::move(address)), m_profile(std::move(profile)), m_stop(stop), m_recorder(m_address, recordPath),
      m_installer(m_profile, m_recorder), m_ostra(m_profile, m_recorder), m_snmp(m_profile, m_recorder)
{
}

SimDevice::~SimDevice()
{
    Stop();
}

bool SimDevice::Start(UdpHub& hub, RawHttpAcceptor* sharedAcceptor, std::string& error)
{
    if (m_profile.ostra.enabled &&
        !hub.Add(
            m_address, m_profile.ostra.port,
            [this](const std::string& data, const std::string& from) { return m_ostra.Answer(data, from); }, error))
        return false;
    // Binds the agent to one flag value, so each request records whether it came through the
    // device's own socket (false) or a broadcast listener (true). The true variant is passed only
    // when the profile asks for broadcasts.
    const auto snmp = [this](bool broadcast) -> UdpHub::Handler {
        return [this, broadcast](const std::string& data, const std::string& from) {
            return m_snmp.Answer(data, from, broadcast);
        };
    };
    if (m_profile.snmp.enabled &&
        !hub.Add(m_address, m_profile.snmp.port, snmp(false), error, m_profile.snmp.broadcast ? snmp(true) : nullptr))
        return false;
    if (!m_profile.http.enabled)
        return true;
    RequestHandler handler = [this](const std::string& body) { return m_installer.Handle(body); };
    // The raw server is used when the profile needs it, or in fleet mode when the profile leaves
    // the choice to "auto". For example, "auto" with no shared acceptor goes to cpp-httplib unless
    // the profile needs the raw server.
    const bool raw = m_profile.NeedsRawHttp() || (sharedAcceptor && m_profile.http.server == "auto");
    if (!raw) {
        m_http = MakeHttpLibServer(m_address, m_profile.http.port, handler, m_stop);
        return m_http->Start(error);
    }
    if (sharedAcceptor)
        return sharedAcceptor->Listen(m_address, m_profile.http.port, handler, error);
    // Outside fleet mode the device owns its acceptor and starts it at once, since no other device
    // will add addresses to it. The destructor's Stop ends it.
    m_acceptor = std::make_unique<RawHttpAcceptor>(m_stop);
    if (!m_acceptor->Listen(m_address, m_profile.http.port, handler, error))
        return false;
    m_acceptor->Start();
    return true;
}

void SimDevice::Stop()
{
    if (m_http)
        m_http->Stop();
    if (m_acceptor)
        m_acceptor->Stop();
}

}  // namespace devsim
