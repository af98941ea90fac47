// The per-device rows both front ends list after a run.
#include <gtest/gtest.h>

#include "jobs/DeviceOutcomeRow.h"

namespace {

TEST(DeviceOutcomeRow, EverySelectedDeviceGetsARowWithItsNameAndResult)
{
    const SelectionMap selection {{u"10.0.0.9", {}}, {u"10.0.0.10", {}}, {u"10.0.0.11", {}}};
    const InstallOutcomeMap stored {{u"10.0.0.10", STATUS_AUTH_FAILED}, {u"10.0.0.9", STATUS_SUCCEEDED}};
    const InstallOutcomeMap outcomes = CompleteOutcomes(stored, selection);
    EXPECT_EQ(outcomes,
              (InstallOutcomeMap {{u"10.0.0.10", STATUS_AUTH_FAILED},
                                  {u"10.0.0.11", STATUS_NOT_RUN},
                                  {u"10.0.0.9", STATUS_SUCCEEDED}}));
    EXPECT_EQ(OverallResult(stored), JobResult::SomeFailed);
    EXPECT_EQ(OverallResult({{u"10.0.0.9", STATUS_SUCCEEDED}}), JobResult::AllSucceeded);
    EXPECT_EQ(OverallResult({}), JobResult::AllSucceeded);

    auto named = std::make_shared<DeviceRecord>();
    named->address = u"10.0.0.10";
    named->deviceName = u"Lobby";
    const DeviceRecordMap devices {{u"10.0.0.10", named}, {u"10.0.0.11", nullptr}};
    std::map<std::u16string, InstallDeviceOutcome> finished;
    finished[u"10.0.0.10"] = {u"10.0.0.10", STATUS_AUTH_FAILED, true, InstallResult::LoginFailed};
    finished[u"10.0.0.9"] = {u"10.0.0.9", STATUS_SUCCEEDED, true, InstallResult::Succeeded};

    const std::vector<DeviceOutcomeRow> rows = BuildOutcomeRows(outcomes, devices, finished);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].address == u"10.0.0.10");
    EXPECT_TRUE(rows[0].deviceName == u"Lobby");
    EXPECT_EQ(OutcomeMessage(rows[0]), "administrator ID or PINs rejected (install result 1)");
    EXPECT_TRUE(rows[1].deviceName.empty());
    EXPECT_FALSE(rows[1].installRan);
    EXPECT_EQ(OutcomeMessage(rows[1]), "not started: the run was cancelled before this installation began");
    EXPECT_EQ(OutcomeMessage(rows[2]), "installed");  // no result number on success
    EXPECT_EQ(InstallStatusName(rows[2].status), "STATUS_SUCCEEDED");
    EXPECT_EQ(InstallStatusName(3), "STATUS_3");
}

}  // namespace
