#include "devsim/SimDevice.h"

#include "devsim/HttpLibServer.h"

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
    if (m_profile.snmp.enabled) {
        UdpHub::Handler unicast = [this](const std::string& data, const std::string& from) {
            return m_snmp.Answer(data, from, false);
        };
        UdpHub::Handler broadcast;
        if (m_profile.snmp.broadcast) {
            broadcast = [this](const std::string& data, const std::string& from) {
                return m_snmp.Answer(data, from, true);
            };
        }
        if (!hub.AddWithBroadcast(m_address, m_profile.snmp.port, unicast, broadcast, error))
            return false;
    }
    if (m_profile.http.enabled) {
        RequestHandler handler = [this](const std::string& body) { return m_installer.Handle(body); };
        const bool raw = m_profile.NeedsRawHttp() || (sharedAcceptor && m_profile.http.server == "auto");
        if (raw && sharedAcceptor)
            return sharedAcceptor->Listen(m_address, m_profile.http.port, handler, error);
        m_http = raw ? MakeRawHttpServer(m_address, m_profile.http.port, handler, m_stop)
                     : MakeHttpLibServer(m_address, m_profile.http.port, handler, m_stop);
        if (!m_http->Start(error))
            return false;
    }
    return true;
}

void SimDevice::Stop()
{
    if (m_http)
        m_http->Stop();
}

}  // namespace devsim
