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

    CInstallTask(const std::u16string& packagePath, DeviceRecordPtr record);
    void Run() override;

    void SetFinishedHook(FinishedHook hook) { m_finishedHook = std::move(hook); }

    const DeviceRecordPtr& Record() const { return m_pRecord; }
    InstallStatus Status() const { return m_nStatus; }
    // The InstallOV result; meaningful only when Status() is not 0.
    ::InstallResult InstallResult() const { return m_nInstallResult; }

private:
    std::u16string m_strPackagePath;
    DeviceRecordPtr m_pRecord;  // shared with DeviceTable
    InstallStatus m_nStatus = STATUS_NOT_RUN;
    ::InstallResult m_nInstallResult = ::InstallResult::Succeeded;
    FinishedHook m_finishedHook;
};
