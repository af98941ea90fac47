#pragma once
// One installation job on a list of device addresses, as the front ends run
// it: the only place in the benchmarks that touches the job's interface.
#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceRecord.h"
#include "foundation/Settings.h"
#include "jobs/InstallJob.h"
#include "jobs/InstallStatus.h"
#include "jobs/InstallerSession.h"
#include "protocol/OVDevice.h"

struct BenchInstallResult {
    int jobResult = 0;
    int succeeded = 0;
    int failed = 0;
};

inline BenchInstallResult RunBenchInstallJob(const std::vector<std::string>& addresses, const std::string& package,
                                             int threads)
{
    // A fresh session per run, as the wizard starts each Setup run from the
    // tables it owns.
    InstallerSession session;
    session.PackagePath = std::u16string(package.begin(), package.end());
    for (const std::string& address : addresses) {
        DeviceRecord record;
        record.address = *Ipv4Address::Parse(address);
        record.deviceName = address;
        record.productName = "Vx C3500";
        record.verdict = IdentifyVerdict::Supported;
        PutDeviceRecord(session.DeviceTable, record);
        session.SelectionTable[record.address] = DeviceCredentials {u"admin", u"1234", u""};
    }

    BenchInstallResult result;
    {
        InstallJob job(session, threads);
        job.CollectSelectedDevices();
        result.jobResult = static_cast<int>(job.Execute());
    }
    for (const auto& entry : session.InstallOutcomeTable) {
        if (entry.second == STATUS_SUCCEEDED)
            ++result.succeeded;
        else
            ++result.failed;
    }
    session.ClearTables();
    return result;
}
