// InstallOV against the device simulator, which reads the wire format on its
// own: these cases check the client rather than repeat its reading.
#include <gtest/gtest.h>

#include "FakeDevice.h"
#include "foundation/Encoding.h"
#include "protocol/OVDevice.h"
#include "support/DevSimProcess.h"

namespace {

using vx::test::DevSimProcess;
using vx::test::DevSimProfile;
using vx::test::Fault;

// The fixture's ShortWaits records the one-second waits instead of sleeping, so each case can
// count them.
class DevSimInstallTest : public testing::Test {
protected:
    // Each call starts its own simulator on a freshly claimed address and installs the package
    // with the given credentials. If a record is asked for, the simulator's record is copied out
    // while the simulator is still running.
    InstallResult Install(const DevSimProfile& profile, const std::string& package, Json::Value* record = nullptr,
                          const DeviceCredentials& credentials = DeviceCredentials {u"admin", u"1234", u""})
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The counter makes the seed differ for each Install call within one test, so that
        // repeated installs never claim the same address.
        LoopbackAddressClaim claim(std::string(info->name()) + "#" + std::to_string(++m_nRun));
        DevSimProcess sim(claim.address(), profile);
        TempPackage file(package);
        OVDevice client(claim.wideAddress());
        client.SetCredentials(credentials);
        const InstallResult result = client.InstallOV(file.path().c_str());
        if (record)
            *record = sim.Record();
        return result;
    }

    ShortWaits m_waits;
    // This is a reference into m_waits and is declared after it, so it binds to a member that is
    // already built.
    std::vector<uint32_t>& sleeps = m_waits.sleeps;
    int m_nRun = 0;
};

TEST_F(DevSimInstallTest, PackageArrivesWholeAndTheApplicationIsEnabled)
{
    const std::string bytes = PackageBytes(70000, 7);
    DevSimProfile profile;
    profile.installedComesUpDisabled = true;
    Json::Value record;
    EXPECT_EQ(Install(profile, bytes, &record), InstallResult::Succeeded);
    EXPECT_EQ(record["package"]["size"].asUInt64(), 70000u);
    EXPECT_EQ(record["package"]["sha256"].asString(), Sha256Hex(bytes));
    // 70000 bytes at 30720 bytes a chunk make 3 chunks: 30720, 30720 and 8560.
    EXPECT_EQ(record["package"]["chunks"].asInt(), 3);
    EXPECT_TRUE(record["app"]["installed"].asBool());
    EXPECT_TRUE(record["app"]["enabled"].asBool());
    for (const Json::Value& command : record["commands"]) {
        EXPECT_EQ(command["result"].asString(), "success") << command.toStyledString();
        // The simulator marks a request without a final line feed, and no request may carry that
        // mark.
        EXPECT_FALSE(command.get("noFinalLineFeed", false).asBool());
    }
    // The profile makes an installed application come up disabled, so the run has to end by
    // enabling it.
    EXPECT_EQ(record["commands"][record["commands"].size() - 1]["command"].asString(), "enableApp");
}

// Each case adds one fault to a fresh profile. The expected number of sleeps equals the number of
// busy or working answers, one wait each, while faults that end the run cause none.
TEST_F(DevSimInstallTest, OutcomesOfSimulatedFaults)
{
    struct Case {
        const char* name;
        Json::Value fault;
        InstallResult expected;
        std::size_t sleeps;
    } cases[] = {
        {"bad format on chunk 2", Fault("getInstallStatus", "stop", {{"endcode", 4}, {"chunk", 2}}),
         InstallResult::FormatUnsupported, 0},
        {"not enough space", Fault("getInstallStatus", "stop", {{"endcode", 3}}), InstallResult::NoSpace, 0},
        {"no space on chunk 2", Fault("install", "refuse", {{"errcode", 8}, {"skip", 1}, {"times", 1}}),
         InstallResult::StorageFull, 0},
        {"busy twice", Fault("install", "refuse", {{"errcode", 7}, {"times", 2}}), InstallResult::Succeeded, 2},
        {"working three times", Fault("getInstallStatus", "status", {{"status", 2}, {"times", 3}}),
         InstallResult::Succeeded, 3},
        {"empty token",
         Fault("getAccessToken", "reply",
               {{"set",
                 [] {
                     // This builds the "set" object that replaces the accessToken of the reply
                     // with an empty string.
                     Json::Value s;
                     s["accessToken"] = "";
                     return s;
                 }()}}),
         InstallResult::LoginFailed, 0},
        {"connection dropped", Fault("install", "drop", {{"skip", 1}}), InstallResult::HttpFailure, 0},
        {"error page", Fault("getInstallStatus", "html", {{"httpStatus", 500}}), InstallResult::Failure, 0},
        {"reply cut short", Fault("install", "cutJson", {{"bytes", 30}}), InstallResult::Failure, 0},
    };
    for (const Case& c : cases) {
        sleeps.clear();
        DevSimProfile profile;
        profile.faults.append(c.fault);
        EXPECT_EQ(Install(profile, PackageBytes(70000), nullptr), c.expected) << c.name;
        EXPECT_EQ(sleeps.size(), c.sleeps) << c.name;
    }
}

// With the remote PIN required, both PINs must match. A missing remote PIN or a wrong admin PIN
// both end as LoginFailed.
TEST_F(DevSimInstallTest, CredentialsAreCheckedByTheDevice)
{
    DevSimProfile profile;
    profile.adminPin = "4711";
    profile.remotePin = "99";
    profile.requireRemotePin = true;
    EXPECT_EQ(Install(profile, "abc", nullptr, DeviceCredentials {u"admin", u"4711", u"99"}), InstallResult::Succeeded);
    EXPECT_EQ(Install(profile, "abc", nullptr, DeviceCredentials {u"admin", u"4711", u""}), InstallResult::LoginFailed);
    EXPECT_EQ(Install(profile, "abc", nullptr, DeviceCredentials {u"admin", u"1234", u"99"}),
              InstallResult::LoginFailed);
}

}  // namespace
