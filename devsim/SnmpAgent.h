#pragma once
#include <optional>
#include <string>

#include "devsim/Profile.h"
#include "devsim/Recorder.h"

namespace devsim {

// The device's SNMPv1 agent (UDP 161): answers GetRequests with the
// profile's community for the product-name and device-name objects, as
// OCTET STRINGs; other objects get noSuchName. A request with another
// community, another version or another PDU type gets no answer. Plays
// the profile's SNMP fault.
class SnmpAgent {
public:
    static constexpr const char* kProductNameOid = "1.3.6.1.4.1.52817.1.1.1.1.0";
    static constexpr const char* kDeviceNameOid = "1.3.6.1.4.1.52817.1.1.1.2.0";

    SnmpAgent(const DeviceProfile& profile, Recorder& recorder);

    // The GetResponse for `request` from `from`, or none. `broadcast` says
    // that the request came to the broadcast address (it is recorded).
    std::optional<std::string> Answer(const std::string& request, const std::string& from, bool broadcast);

private:
    const SnmpSettings m_settings;
    const std::string m_productName;
    const std::string m_deviceName;
    Recorder& m_recorder;
    int m_count = 0;
};

}  // namespace devsim
