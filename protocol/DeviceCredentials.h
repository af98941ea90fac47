#pragma once
#include <string>

// Administrator ID, administrator PIN and remote PIN of one device, exactly
// as typed (possibly empty).
struct DeviceCredentials {
    std::u16string adminId;
    std::u16string adminPin;
    std::u16string remotePin;
};
