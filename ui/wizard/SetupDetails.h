#pragma once
// The details section of a Setup run's result message: a heading line and
// one line per selected device, successes included, with its address, device
// name, status and result in words, and the cause of a failure when it is
// known.
#include <QString>
#include <vector>

#include "foundation/StringTable.h"
#include "jobs/InstallReport.h"

// rows: the run's rows in words (DeviceRow), in the order to list them.
QString BuildSetupDetails(const std::vector<ReportRow>& rows, Language language);
