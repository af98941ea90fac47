#pragma once
// The details section of a Setup run's result message: a heading line and
// one line per selected device, successes included, with its address, device
// name, status and install result, and the cause of a failure when it is
// known, in the wizard's language.
#include <QString>
#include <vector>

#include "foundation/StringTable.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/InstallReport.h"

// rows: the run's rows, as the job keeps them (every selected device, in
// address order).
QString BuildSetupDetails(const std::vector<DeviceOutcomeRow>& rows, Language language);

// The same rows as the command line's report gives them (UTF-8): address,
// device name, status, status name, the result in words (the status's text
// and, when an installation ran and failed, its install result) and the
// cause of a failure, both in the given language.
std::vector<ReportRow> SetupReportRows(const std::vector<DeviceOutcomeRow>& rows, Language language);
