/*
 * Forwards each device outcome the job reports as DeviceFinished with its address text.
 */
#include "ui/wizard/SetupProgress.h"

#include "jobs/InstallJob.h"

void SetupProgress::Attach(InstallJob& job)
{
    job.SetDeviceFinishedCallback(
        [this](const DeviceOutcomeRow& row) { emit DeviceFinished(QString::fromStdString(row.address.ToString())); });
}
