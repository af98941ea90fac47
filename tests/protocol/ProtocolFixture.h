#pragma once
// A fake device on an address of the test's own and a client for it, with
// short HTTP time-outs and the one-second waits recorded instead of slept.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "FakeDevice.h"
#include "protocol/OVDevice.h"

// Failed expectations show the protocol's numbers.
inline void PrintTo(CommandResult result, std::ostream* os)
{
    *os << CommandResultCode(result);
}
inline void PrintTo(InstallResult result, std::ostream* os)
{
    *os << static_cast<int>(result);
}

class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_claim = ClaimAddressForCurrentTest();
        device = std::make_unique<FakeDevice>(m_claim->address());
        client = std::make_unique<OVDevice>(m_claim->wideAddress());
    }

    void GiveCredentials(const std::u16string& id = u"admin", const std::u16string& pin = u"1234",
                         const std::u16string& remotePin = u"")
    {
        client->SetCredentials(DeviceCredentials {id, pin, remotePin});
    }

    const std::string& address() const { return m_claim->address(); }

    ShortWaits m_waits;
    std::vector<uint32_t>& sleeps = m_waits.sleeps;
    std::unique_ptr<LoopbackAddressClaim> m_claim;
    std::unique_ptr<FakeDevice> device;
    std::unique_ptr<OVDevice> client;
};
