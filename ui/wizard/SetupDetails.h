#pragma once
// The details section of a Setup run's result message: a heading line and
// one line per selected device, successes included, with its address, device
// name, status and install result, in the wizard's language.
#include <QString>

#include "discovery/DeviceRecord.h"
#include "foundation/StringTable.h"
#include "jobs/InstallStatus.h"
#include "ui/wizard/SetupProgress.h"

// outcomes: the run's InstallOutcomeTable (the selected devices, in address
// order); finished: what the job reported per device (the install result of
// the devices an installation ran on); devices: for the device names.
QString BuildSetupDetails(const InstallOutcomeMap& outcomes, const SetupProgress::OutcomeMap& finished,
                          const DeviceRecordMap& devices, Language language);
