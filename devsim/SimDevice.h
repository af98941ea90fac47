#pragma once
#include <memory>
#include <string>

#include "devsim/HttpFrontend.h"
#include "devsim/InstallerService.h"
#include "devsim/OstraResponder.h"
#include "devsim/Profile.h"
#include "devsim/RawHttpServer.h"
#include "devsim/Recorder.h"
#include "devsim/SnmpAgent.h"
#include "devsim/StopSignal.h"
#include "devsim/UdpHub.h"

namespace devsim {

// One simulated device on an address of its own: its record and the
// services that its profile switches on.
class SimDevice {
public:
    SimDevice(std::string address, DeviceProfile profile, const std::string& recordPath, StopSignal& stop);
    ~SimDevice();

    // Starts the HTTP service and registers the UDP services with `hub`,
    // which the caller starts once every device is registered. With a
    // `sharedAcceptor` (fleet mode) the raw HTTP server is the default and
    // listens through it; the caller starts that too.
    bool Start(UdpHub& hub, RawHttpAcceptor* sharedAcceptor, std::string& error);
    void Stop();

private:
    std::string m_address;
    DeviceProfile m_profile;
    StopSignal& m_stop;
    Recorder m_recorder;
    InstallerService m_installer;
    OstraResponder m_ostra;
    SnmpAgent m_snmp;
    std::unique_ptr<HttpFrontend> m_http;        // the cpp-httplib server
    std::unique_ptr<RawHttpAcceptor> m_acceptor;  // the raw server, when not shared
};

}  // namespace devsim
