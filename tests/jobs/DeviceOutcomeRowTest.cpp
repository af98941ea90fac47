// The per-device rows a run keeps and both front ends list.
#include <gtest/gtest.h>

#include "jobs/DeviceOutcomeRow.h"
#include "jobs/JobOutcomes.h"
#include "tests/support/AddressLiteral.h"

namespace {

// Sets only the four fields these tests vary. Every other field, such as deviceName, detail, cause
// and credentialsGiven, keeps the value a default-constructed DeviceOutcomeRow gives it.
DeviceOutcomeRow Row(Ipv4Address address, InstallStatus status, bool installRan = false,
                     InstallResult result = InstallResult::Succeeded)
{
    DeviceOutcomeRow row;
    row.address = address;
    row.status = status;
    row.installRan = installRan;
    row.installResult = result;
    return row;
}

TEST(DeviceOutcomeRow, EverySelectedDeviceGetsARowWithItsNameAndResult)
{
    JobOutcomes outcomes;
    // Seeds the run with three selected devices and the names known before any of them finishes.
    // Two names are empty, so the rows for those two can only show an empty deviceName.
    outcomes.Reset({{"10.0.0.9"_ip, ""}, {"10.0.0.10"_ip, "Lobby"}, {"10.0.0.11"_ip, ""}});
    // The row passed in has no name and no finish time. Record returns its kept copy, with
    // deviceName filled in from Reset's list and finishedAt stamped no earlier than StartedAt.
    const DeviceOutcomeRow kept =
        outcomes.Record(Row("10.0.0.10"_ip, STATUS_AUTH_FAILED, true, InstallResult::LoginFailed));
    EXPECT_EQ(kept.deviceName, "Lobby");  // the name known from the start
    EXPECT_GE(kept.finishedAt, outcomes.StartedAt());
    outcomes.Record(Row("10.0.0.9"_ip, STATUS_SUCCEEDED, true));

    const std::vector<DeviceOutcomeRow> rows = outcomes.Rows();
    ASSERT_EQ(rows.size(), 3u);  // text order; 10.0.0.11 never finished
    EXPECT_EQ(rows[0].address, "10.0.0.10"_ip);
    // With no record and default wording, a failed installation's message ends with its install
    // result number: LoginFailed shows as 1.
    EXPECT_EQ(DeviceRow(rows[0], nullptr, {}).message, "administrator ID or PINs rejected (install result 1)");
    EXPECT_TRUE(rows[0].detail.empty());
    EXPECT_TRUE(rows[1].deviceName.empty());
    EXPECT_FALSE(rows[1].installRan);
    EXPECT_EQ(rows[1].status, STATUS_NOT_RUN);
    // A row that was never recorded keeps STATUS_NOT_RUN and installRan false. Default wording
    // explains it as a cancellation; RowInWords shows a failure limit giving a different reason.
    EXPECT_EQ(DeviceRow(rows[1], nullptr, {}).message,
              "not started: the run was cancelled before this installation began");
    EXPECT_EQ(DeviceRow(rows[2], nullptr, {}).message, "installed");  // no result number on success
    EXPECT_EQ(InstallStatusName(rows[2].status), "STATUS_SUCCEEDED");
    // A status value that has no name is spelled as STATUS_ followed by its number.
    EXPECT_EQ(InstallStatusName(static_cast<InstallStatus>(3)), "STATUS_3");

    // Statuses is keyed by address in the same text order as Rows. The device that never finished
    // is included as STATUS_NOT_RUN, and Counts places it in notRun.
    EXPECT_EQ(outcomes.Statuses(),
              (InstallOutcomeMap {{"10.0.0.10"_ip, STATUS_AUTH_FAILED},
                                  {"10.0.0.11"_ip, STATUS_NOT_RUN},
                                  {"10.0.0.9"_ip, STATUS_SUCCEEDED}}));
    const OutcomeCounts counts = outcomes.Counts();
    EXPECT_EQ(counts.succeeded, 1u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.notRun, 1u);
    EXPECT_EQ(counts.Total(), 3u);
    // One failure plus one device not run is enough to make the whole run SomeFailed.
    EXPECT_EQ(outcomes.Result(), JobResult::SomeFailed);
}

// Every output words a row through DeviceRow: the status's words in the
// run's language, the install result of a failed installation, and the
// reason where the run knows it.
TEST(DeviceOutcomeRow, RowInWords)
{
    // A record handed to DeviceRow: for a not-supported row its productName is quoted in the
    // message. The silent cases pass the same record and show that a connect failure ignores it.
    DeviceRecord unsupported;
    unsupported.address = "10.0.0.3"_ip;
    unsupported.productName = "Vx-PRO C5000";
    unsupported.verdict = IdentifyVerdict::UnsupportedModel;
    // The timeout cause becomes the row's detail text: 120000 ms is shown as "120 s" together with
    // the limit's name, and the message gains the result number -3.
    DeviceOutcomeRow silent = Row("10.0.0.7"_ip, STATUS_CONNECT_FAILED, true, InstallResult::HttpFailure);
    silent.cause = FailureCause::TimedOut(TimeLimit::RequestTimeout, 120000);
    DeviceOutcomeRow noCredentials = Row("10.0.0.5"_ip, STATUS_AUTH_FAILED, true, InstallResult::LoginFailed);
    // When no credentials were given, a login failure's message adds the ways credentials can be
    // supplied.
    noCredentials.credentialsGiven = false;
    // Each case gives a row, an optional record and a wording, plus the expected message and
    // detail. In the wordings shown, "2.1" appears in the up-to-date text, the true flag turns a
    // pending row into "ready", and 3 appears as the --max-failures limit.
    const struct {
        DeviceOutcomeRow row;
        const DeviceRecord* record;
        RowWording wording;
        const char* message;
        const char* detail;
    } cases[] = {
        {Row("10.0.0.1"_ip, STATUS_UP_TO_DATE), nullptr, {Language::English, false, "2.1", 0}, "already at 2.1", ""},
        {Row("10.0.0.1"_ip, STATUS_PENDING), nullptr, {Language::English, true, "", 0}, "ready", ""},
        {Row("10.0.0.1"_ip, STATUS_PENDING), nullptr, {}, "identified, but the installation did not run", ""},
        {Row("10.0.0.1"_ip, STATUS_NOT_RUN), nullptr, {Language::English, false, "", 3},
         "not started: --max-failures 3 was reached", ""},
        {Row("10.0.0.1"_ip, STATUS_CONNECT_FAILED), nullptr, {}, "failed to connect to the device: no answer by OSTRA or SNMP", ""},
        {Row("10.0.0.1"_ip, STATUS_NOT_SUPPORTED), &unsupported, {},
         "device model or firmware version not supported: the model \"Vx-PRO C5000\" is not one this package "
         "supports", ""},
        {noCredentials, nullptr, {},
         "administrator ID or PINs rejected (install result 1): no credentials were given (VX_ADMIN_ID, "
         "VX_ADMIN_PIN, --credentials or --ask-pin)", ""},
        {silent, &unsupported, {}, "failed to connect to the device (install result -3)",
         "no reply within 120 s (HttpRequestTimeout)"},
        {silent, &unsupported, {Language::SimplifiedChinese, false, "", 0}, "无法连接到设备（安装结果 -3）",
         "120 秒内无应答（HttpRequestTimeout）"},
        {Row("10.0.0.1"_ip, static_cast<InstallStatus>(3)), nullptr, {}, "installation failed", ""},
    };
    // Besides the text, each worded row must carry the raw status and its name unchanged,
    // including the unnamed value 3.
    for (const auto& c : cases) {
        const ReportRow row = DeviceRow(c.row, c.record, c.wording);
        EXPECT_EQ(row.message, c.message);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.statusName, InstallStatusName(c.row.status));
        EXPECT_EQ(row.status, c.row.status);
    }
}

TEST(DeviceOutcomeRow, OverallResultAndCounts)
{
    // A run succeeds only if every status is a success; an empty map has no failure, so it counts
    // as AllSucceeded.
    EXPECT_EQ(OverallResult({{"10.0.0.9"_ip, STATUS_SUCCEEDED}}), JobResult::AllSucceeded);
    EXPECT_EQ(OverallResult({}), JobResult::AllSucceeded);
    // A device still pending, identified but not installed, is not a success.
    EXPECT_EQ(OverallResult({{"10.0.0.9"_ip, STATUS_SUCCEEDED}, {"10.0.0.8"_ip, STATUS_PENDING}}), JobResult::SomeFailed);
    // A device already up to date is a success like an installed one.
    EXPECT_EQ(OverallResult({{"10.0.0.9"_ip, STATUS_SUCCEEDED}, {"10.0.0.8"_ip, STATUS_UP_TO_DATE}}),
              JobResult::AllSucceeded);
    // A device that was not run fails the run even when every other device is up to date.
    EXPECT_EQ(OverallResult({{"10.0.0.8"_ip, STATUS_UP_TO_DATE}, {"10.0.0.7"_ip, STATUS_NOT_RUN}}), JobResult::SomeFailed);

    // A run reset with no devices agrees with the empty map above.
    JobOutcomes empty;
    empty.Reset({});
    EXPECT_EQ(empty.Result(), JobResult::AllSucceeded);

    // Seven rows give pending 1, failed 2 (NO_SPACE and the unnamed 3), notRun 1, succeeded 1 and
    // upToDate 2. Successes adds succeeded and upToDate to get 3, and Total adds all five to get
    // 7.
    const OutcomeCounts counts =
        CountOutcomes({Row("10.0.1.1"_ip, STATUS_PENDING), Row("10.0.1.2"_ip, STATUS_NO_SPACE), Row("10.0.1.3"_ip, static_cast<InstallStatus>(3)),
                       Row("10.0.1.4"_ip, STATUS_NOT_RUN), Row("10.0.1.5"_ip, STATUS_SUCCEEDED), Row("10.0.1.6"_ip, STATUS_UP_TO_DATE),
                       Row("10.0.1.7"_ip, STATUS_UP_TO_DATE)});
    EXPECT_EQ(counts.pending, 1u);
    EXPECT_EQ(counts.failed, 2u);  // a value we do not know is a failure
    EXPECT_EQ(counts.notRun, 1u);
    EXPECT_EQ(counts.succeeded, 1u);
    EXPECT_EQ(counts.upToDate, 2u);
    EXPECT_EQ(counts.Successes(), 3u);
    EXPECT_EQ(counts.Total(), 7u);
}

}  // namespace
