#pragma once
// The details section of a Setup run's result message: a heading line and
// one line per selected device, successes included, with its address, device
// name, status and install result, and the cause of a failure when it is
// known, in the wizard's language.
#include <QString>
#include <vector>

#include "foundation/StringTable.h"
#include "jobs/DeviceOutcomeRow.h"

// rows: the run's rows, as the job keeps them (every selected device, in
// address order).
QString BuildSetupDetails(const std::vector<DeviceOutcomeRow>& rows, Language language);
