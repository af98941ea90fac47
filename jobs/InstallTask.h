#pragma once
// Installs the package on one device.
#include <cstdint>
#include <functional>
#include <string>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallStatus.h"
#include "jobs/Task.h"

class CInstallTask : public CTask {
public:
    // Called on the worker when the installation has ended.
    using FinishedHook = std::function<void(const CInstallTask& task)>;

    CInstallTask(const std::u16string& packagePath, DeviceRecord* record);
    void Run() override;

    void SetFinishedHook(FinishedHook hook) { m_finishedHook = std::move(hook); }

    DeviceRecord* Record() const { return m_pRecord; }
    int32_t Status() const { return m_nStatus; }
    // The raw InstallOV result; meaningful only when Status() is not 0.
    int InstallResult() const { return m_nInstallResult; }

private:
    std::u16string m_strPackagePath;
    DeviceRecord* m_pRecord;  // borrowed from DeviceTable
    int32_t m_nStatus = STATUS_NOT_RUN;
    int m_nInstallResult = 0;
    FinishedHook m_finishedHook;
};
