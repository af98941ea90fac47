#pragma once
// The one message that reports a Setup run, free of any window code: the
// wizard shows it in a message box, the command line prints it.
#include <string>

#include "discovery/DeviceRecord.h"
#include "foundation/StringTable.h"
#include "jobs/InstallStatus.h"

enum class SetupMessageKind {
    None,       // nothing to show
    Succeeded,  // "Setup succeed.", information icon
    Failed,     // "Setup failed.", error icon
    Summary,    // the grouped device list (or the file-format sentence), error icon
};

struct SetupMessage {
    SetupMessageKind kind = SetupMessageKind::None;
    std::u16string text;  // empty for None
};

// The summary of the outcome table: "Setup failed." when it is empty, the
// file-format sentence alone when any device rejected the format, otherwise
// the failed devices grouped under their headings; None when no device is
// listed. Device names come from devices (normally DeviceTable).
SetupMessage BuildSetupSummary(const InstallOutcomeMap& outcomes, const DeviceRecordMap& devices, Language language);

// The message for a finished job: result 2 succeeded, 1 the summary, any
// other result (100: the run did not start) failed.
SetupMessage BuildSetupResultMessage(int jobResult, const InstallOutcomeMap& outcomes, const DeviceRecordMap& devices,
                                     Language language);

// "name (address)" when devices holds a record with a device name for the
// address, else the address alone.
std::u16string DeviceLabel(Ipv4Address address, const DeviceRecordMap& devices);
