#include "ui/wizard/SetupProgress.h"

#include "jobs/InstallJob.h"

void SetupProgress::Attach(InstallJob& job)
{
    job.SetDeviceFinishedCallback(
        [this](const DeviceOutcomeRow& row) { emit DeviceFinished(QString::fromStdU16String(row.address)); });
}
