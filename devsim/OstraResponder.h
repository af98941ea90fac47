#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Profile.h"
#include "devsim/Recorder.h"

namespace devsim {

// The device's OSTRA responder (UDP 47545): answers a request for object
// 101 with the device name (attribute 1035) and the product name (1083),
// each a text with the profile's character-set number, encoded in that
// character set. Plays the profile's OSTRA fault.
class OstraResponder {
public:
    OstraResponder(const DeviceProfile& profile, Recorder& recorder);

    // The reply datagram for `request` from `from`, or none (silence).
    std::optional<std::string> Answer(const std::string& request, const std::string& from);

private:
    std::string TextValue(bool productName) const;
    std::string ObjectItem(uint32_t object, const std::vector<uint16_t>& attributes) const;
    std::string ReplyBody(const std::vector<uint32_t>& objects, const std::vector<uint16_t>& attributes) const;

    const OstraSettings m_settings;
    Recorder& m_recorder;
    std::string m_deviceName;  // bytes as sent
    std::string m_productName;
    int m_count = 0;
};

}  // namespace devsim
