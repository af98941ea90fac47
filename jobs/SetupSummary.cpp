/*
 * Builds the message shown after Setup. A failed run's devices are sorted into groups by status,
 * and each group is listed under its heading in a fixed order. Successes are left out, and an
 * unsupported package format on any device replaces the whole list with one text. The job result
 * chooses between this summary, a plain success and a plain failure.
 */
#include "jobs/SetupSummary.h"

#include <cstdint>
#include <vector>

#include "platform/CodePage.h"

namespace {

enum Group {
    GROUP_CONNECT,
    GROUP_NOT_SUPPORTED,
    GROUP_AUTH,
    GROUP_FORMAT,
    GROUP_SPACE,
    GROUP_OTHER,
    GROUP_NOT_STARTED,
    GROUP_COUNT,
    // GROUP_NONE shares GROUP_COUNT's value, so it lies outside the labels array and marks a
    // success.
    GROUP_NONE = GROUP_COUNT
};

Group GroupOf(InstallStatus status)
{
    // Successes are taken out first, so they never reach the switch; PENDING and INSTALL_FAILED
    // fall to GROUP_OTHER.
    if (InstallSucceeded(status))
        return GROUP_NONE;
    switch (static_cast<uint32_t>(status)) {
    case STATUS_NOT_RUN: return GROUP_NOT_STARTED;
    case STATUS_CONNECT_FAILED: return GROUP_CONNECT;
    case STATUS_NOT_SUPPORTED: return GROUP_NOT_SUPPORTED;
    case STATUS_AUTH_FAILED: return GROUP_AUTH;
    case STATUS_FORMAT_UNSUPPORTED: return GROUP_FORMAT;
    case STATUS_NO_SPACE: return GROUP_SPACE;
    default: return GROUP_OTHER;
    }
}

struct GroupHeading {
    Group group;
    int stringId;
};

// Order of the groups in the message.
const GroupHeading kListedGroups[] = {
    {GROUP_CONNECT, IDS_GROUP_CONNECT_FAILED}, {GROUP_NOT_SUPPORTED, IDS_GROUP_NOT_SUPPORTED},
    {GROUP_AUTH, IDS_GROUP_AUTH_FAILED},       {GROUP_SPACE, IDS_GROUP_NO_SPACE},
    {GROUP_OTHER, IDS_GROUP_INSTALL_FAILED},   {GROUP_NOT_STARTED, IDS_GROUP_NOT_STARTED},
};

}  // namespace

std::u16string DeviceLabel(Ipv4Address address, const DeviceRecordMap& devices)
{
    const DeviceRecord* record = FindDeviceRecord(devices, address);
    if (record && !record->deviceName.empty())
        return Utf8ToUtf16(record->deviceName) + u" (" + address.ToU16String() + u")";
    return address.ToU16String();
}

SetupMessage BuildSetupSummary(const InstallOutcomeMap& outcomes, const DeviceRecordMap& devices, Language language)
{
    // A run with no outcomes at all is reported as a failed setup.
    if (outcomes.empty())
        return {SetupMessageKind::Failed, LoadStringText(IDS_SETUP_FAILED, language)};

    std::vector<std::u16string> labels[GROUP_COUNT];
    for (const auto& [address, status] : outcomes) {
        const Group group = GroupOf(status);
        if (group != GROUP_NONE)
            labels[group].push_back(DeviceLabel(address, devices));
    }
    if (!labels[GROUP_FORMAT].empty())
        return {SetupMessageKind::Summary, LoadStringText(IDS_FORMAT_UNSUPPORTED, language)};

    std::u16string text;
    for (const GroupHeading& heading : kListedGroups) {
        const std::vector<std::u16string>& list = labels[heading.group];
        if (list.empty())
            continue;
        // Groups are separated by a blank line, and each label follows its heading on its own
        // line.
        if (!text.empty())
            text += u"\n\n";
        text += LoadStringText(heading.stringId, language);
        for (const std::u16string& label : list) {
            text += u"\n";
            text += label;
        }
    }
    // The text stays empty only when every outcome is a success.
    if (text.empty())
        return {SetupMessageKind::None, {}};
    return {SetupMessageKind::Summary, text};
}

SetupMessage BuildSetupResultMessage(int jobResult, const InstallOutcomeMap& outcomes, const DeviceRecordMap& devices,
                                     Language language)
{
    if (jobResult == static_cast<int>(JobResult::SomeFailed))
        return BuildSetupSummary(outcomes, devices, language);
    if (jobResult == static_cast<int>(JobResult::AllSucceeded))
        return {SetupMessageKind::Succeeded, LoadStringText(IDS_SETUP_SUCCEED, language)};
    // Any other number, such as 100 for a run that never started, gives the plain failure.
    return {SetupMessageKind::Failed, LoadStringText(IDS_SETUP_FAILED, language)};
}
