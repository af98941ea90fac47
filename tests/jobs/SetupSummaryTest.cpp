/*
 * Checks the message built from per-device install outcomes: devices are grouped by status under
 * fixed headings in a fixed order, in English and Simplified Chinese, and a file-format status
 * replaces all groups with one sentence. The job result code then decides whether that summary, a
 * success text or a failure text is shown. Helpers turn address text into Ipv4Address keys and
 * plain numbers into InstallStatus values, so tables can hold unknown and negative statuses.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobs/SetupSummary.h"

namespace {

Ipv4Address Address(const std::u16string& text)
{
    // Dereferences Parse's result unchecked, so every address in these tables must be valid.
    return *Ipv4Address::Parse(text);
}

// Device names by address, as records of unsupported devices have them.
class DeviceNames {
public:
    void Add(const std::u16string& address, const std::string& deviceName)
    {
        // operator[] creates the record on first use; the address is set explicitly because a new
        // record starts default-built.
        DeviceRecord& record = m_map[Address(address)];
        record.address = Address(address);
        record.deviceName = deviceName;
    }
    const DeviceRecordMap& Map() const { return m_map; }

private:
    DeviceRecordMap m_map;
};

// Statuses by number, as the message's table lists them (values above 10 and
// negative ones included).
using StatusNumbers = std::map<std::u16string, int32_t>;

InstallOutcomeMap Outcomes(const StatusNumbers& numbers)
{
    InstallOutcomeMap outcomes;
    for (const auto& [address, status] : numbers)
        outcomes[Address(address)] = static_cast<InstallStatus>(status);
    return outcomes;
}

// One table row: the statuses to summarize, the expected message kind, and the exact expected text
// in each language.
struct SummaryCase {
    const char* name;
    StatusNumbers outcomes;
    SetupMessageKind kind;
    std::u16string english;
    std::u16string chinese;
};

// The headings must match these exactly; groups are separated by a blank line and each address
// follows on its own line.
const std::u16string kConnectEn = u"Failed to connect to the following device(s):";
const std::u16string kConnectZh = u"以下设备连接失败:";
const std::u16string kNotSupportedEn = u"The following device(s) are not supported:";
const std::u16string kNotSupportedZh = u"以下设备不支持安装:";
const std::u16string kAuthEn = u"The authentication information of following device(s) are incorrect:";
const std::u16string kAuthZh = u"以下设备的认证信息不正确:";
const std::u16string kOtherEn = u"Installation failed on the following device(s):";
const std::u16string kOtherZh = u"以下设备安装失败:";
const std::u16string kSpaceEn = u"There is not enough space in following devices(s):";
const std::u16string kSpaceZh = u"以下设备空间不足:";
const std::u16string kNotStartedEn = u"Installation was not started on the following device(s):";
const std::u16string kNotStartedZh = u"以下设备未开始安装:";

TEST(SetupSummaryTest, GroupsHeadingsAndOrderInBothLanguages)
{
    // The expected group order is connect, not supported, authentication, space, other failure,
    // not started; statuses 2 and 11 join no group, and an empty table gives the failure message.
    const SummaryCase cases[] = {
        {"connection and authentication, key order",
         {{u"10.0.0.9", 4}, {u"10.0.0.10", 4}, {u"10.0.0.3", 6}, {u"10.0.0.4", 2}},
         SetupMessageKind::Summary,
         kConnectEn + u"\n10.0.0.10\n10.0.0.9\n\n" + kAuthEn + u"\n10.0.0.3",
         kConnectZh + u"\n10.0.0.10\n10.0.0.9\n\n" + kAuthZh + u"\n10.0.0.3"},
        {"file format alone",
         {{u"10.0.0.1", 9}},
         SetupMessageKind::Summary,
         u"The file format is not supported.",
         u"文件格式不支持。"},
        {"file format replaces every group",
         {{u"10.0.0.1", 4}, {u"10.0.0.2", 9}, {u"10.0.0.3", 6}, {u"10.0.0.5", 0}},
         SetupMessageKind::Summary,
         u"The file format is not supported.",
         u"文件格式不支持。"},
        {"space before other failures",
         {{u"10.0.0.1", 7}, {u"10.0.0.2", 10}},
         SetupMessageKind::Summary,
         kSpaceEn + u"\n10.0.0.2\n\n" + kOtherEn + u"\n10.0.0.1",
         kSpaceZh + u"\n10.0.0.2\n\n" + kOtherZh + u"\n10.0.0.1"},
        {"every group in its place",
         {{u"10.0.0.1", 0},
          {u"10.0.0.2", 8},
          {u"10.0.0.3", 10},
          {u"10.0.0.4", 6},
          {u"10.0.0.5", 5},
          {u"10.0.0.6", 4},
          {u"10.0.0.7", 2}},
         SetupMessageKind::Summary,
         kConnectEn + u"\n10.0.0.6\n\n" + kNotSupportedEn + u"\n10.0.0.5\n\n" + kAuthEn + u"\n10.0.0.4\n\n" + kSpaceEn +
             u"\n10.0.0.3\n\n" + kOtherEn + u"\n10.0.0.2\n\n" + kNotStartedEn + u"\n10.0.0.1",
         kConnectZh + u"\n10.0.0.6\n\n" + kNotSupportedZh + u"\n10.0.0.5\n\n" + kAuthZh + u"\n10.0.0.4\n\n" + kSpaceZh +
             u"\n10.0.0.3\n\n" + kOtherZh + u"\n10.0.0.2\n\n" + kNotStartedZh + u"\n10.0.0.1"},
        {"unknown and pending statuses are installation failures",
         {{u"10.0.0.1", 1}, {u"10.0.0.2", 3}, {u"10.0.0.3", 12}, {u"10.0.0.4", -1}, {u"10.0.0.5", 8}},
         SetupMessageKind::Summary,
         kOtherEn + u"\n10.0.0.1\n10.0.0.2\n10.0.0.3\n10.0.0.4\n10.0.0.5",
         kOtherZh + u"\n10.0.0.1\n10.0.0.2\n10.0.0.3\n10.0.0.4\n10.0.0.5"},
        {"devices never started",
         {{u"10.0.0.1", 2}, {u"10.0.0.2", 0}, {u"10.0.0.3", 0}},
         SetupMessageKind::Summary,
         kNotStartedEn + u"\n10.0.0.2\n10.0.0.3",
         kNotStartedZh + u"\n10.0.0.2\n10.0.0.3"},
        {"only successes show nothing",
         {{u"10.0.0.1", 2}, {u"10.0.0.2", 2}, {u"10.0.0.3", 11}},
         SetupMessageKind::None,
         u"",
         u""},
        {"a device already up to date is in no group",
         {{u"10.0.0.1", 11}, {u"10.0.0.2", 4}},
         SetupMessageKind::Summary,
         kConnectEn + u"\n10.0.0.2",
         kConnectZh + u"\n10.0.0.2"},
        {"empty table is a failure", {}, SetupMessageKind::Failed, u"Setup failed.", u"安装失败。"},
    };
    const DeviceRecordMap noDevices;
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both languages are built from the same outcomes and must agree on the kind of message.
        const SetupMessage english = BuildSetupSummary(Outcomes(c.outcomes), noDevices, Language::English);
        EXPECT_EQ(english.kind, c.kind);
        EXPECT_TRUE(english.text == c.english);
        const SetupMessage chinese = BuildSetupSummary(Outcomes(c.outcomes), noDevices, Language::SimplifiedChinese);
        EXPECT_EQ(chinese.kind, c.kind);
        EXPECT_TRUE(chinese.text == c.chinese);
    }
}

TEST(SetupSummaryTest, LabelsCarryTheDeviceNameWhenKnown)
{
    DeviceNames devices;
    devices.Add(u"192.168.1.20", "Office-2");
    // An empty name, like a device with no record, is shown as the bare address; a known name is
    // shown as "name (address)".
    devices.Add(u"192.168.1.31", "");
    const InstallOutcomeMap outcomes =
        Outcomes({{u"192.168.1.20", 4}, {u"192.168.1.31", 4}, {u"192.168.1.7", 6}, {u"192.168.1.8", 6}});

    const SetupMessage message = BuildSetupSummary(outcomes, devices.Map(), Language::English);
    EXPECT_EQ(message.kind, SetupMessageKind::Summary);
    EXPECT_TRUE(message.text ==
                kConnectEn + u"\nOffice-2 (192.168.1.20)\n192.168.1.31\n\n" + kAuthEn + u"\n192.168.1.7\n192.168.1.8");
}

TEST(SetupSummaryTest, JobResultChoosesTheMessage)
{
    const DeviceRecordMap noDevices;
    const InstallOutcomeMap failed = Outcomes({{u"10.0.0.1", 4}});
    const InstallOutcomeMap succeeded = Outcomes({{u"10.0.0.1", 2}});
    // Result 2 means success whatever the outcomes, 1 defers to the summary, and other values such
    // as 0 and 100 give the failure message.
    const struct {
        int result;
        const InstallOutcomeMap* outcomes;
        SetupMessageKind kind;
        std::u16string text;
    } cases[] = {
        {2, &succeeded, SetupMessageKind::Succeeded, u"Setup succeed."},
        {2, &failed, SetupMessageKind::Succeeded, u"Setup succeed."},
        {1, &failed, SetupMessageKind::Summary, kConnectEn + u"\n10.0.0.1"},
        {1, &succeeded, SetupMessageKind::None, u""},
        {100, &failed, SetupMessageKind::Failed, u"Setup failed."},
        {0, &succeeded, SetupMessageKind::Failed, u"Setup failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const SetupMessage message = BuildSetupResultMessage(c.result, *c.outcomes, noDevices, Language::English);
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_TRUE(message.text == c.text);
    }
    const InstallOutcomeMap empty;
    // With result 1 and no outcomes at all, the message is a failure rather than an empty summary.
    const SetupMessage emptyRun = BuildSetupResultMessage(1, empty, noDevices, Language::SimplifiedChinese);
    EXPECT_EQ(emptyRun.kind, SetupMessageKind::Failed);
    EXPECT_TRUE(emptyRun.text == u"安装失败。");
    EXPECT_TRUE(BuildSetupResultMessage(2, succeeded, noDevices, Language::SimplifiedChinese).text == u"安装成功。");
}

}  // namespace
