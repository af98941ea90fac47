#pragma once
// Installs the package on one device, or only checks that it could: logs
// in and reads the application list, uploading nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "discovery/DeviceRecord.h"
#include "jobs/InstallStatus.h"
#include "platform/FileIdentity.h"
#include "protocol/OVDevice.h"

class CInstallTask {
public:
    // Called on the worker when the installation has ended.
    using FinishedHook = std::function<void(const CInstallTask& task)>;
    // For an address without a record: called on the worker before the
    // installation. Returns the record to install on, or none when there
    // is none to install on; status then holds the address's outcome
    // (STATUS_NOT_RUN when the job was cancelled meanwhile).
    using IdentifyHook = std::function<std::optional<DeviceRecord>(Ipv4Address address, InstallStatus& status)>;
    // Makes the client that talks to the device, with its credentials; the
    // task holds it while it installs and drops it when it ends.
    using ClientFactory = std::function<std::unique_ptr<OVDevice>(Ipv4Address address)>;

    CInstallTask(const std::u16string& packagePath, DeviceRecord record, ClientFactory makeClient);
    // An address to identify first, with the hook that does it.
    CInstallTask(const std::u16string& packagePath, Ipv4Address address, IdentifyHook identify,
                 ClientFactory makeClient);
    // Runs on a worker of the job's pool.
    void Run();

    void SetFinishedHook(FinishedHook hook) { m_finishedHook = std::move(hook); }
    // Only checks, with the steps the installation takes before its upload:
    // STATUS_PENDING when the device would be installed on,
    // STATUS_UP_TO_DATE when its client's up-to-date version is proved;
    // otherwise the installation's own failure.
    void SetCheckOnly() { m_bCheckOnly = true; }
    // The package as it was hashed; the installation fails with a package
    // error when the file differs from it while it is sent.
    void SetPackageIdentity(const FileIdentity& identity)
    {
        m_packageIdentity = identity;
        m_bHasPackageIdentity = true;
    }

    Ipv4Address Address() const { return m_address; }
    // None until an identified address has its record.
    const std::optional<DeviceRecord>& Record() const { return m_record; }
    InstallStatus Status() const { return m_nStatus; }
    // The InstallOV result; meaningful only when Status() is not 0.
    ::InstallResult InstallResult() const { return m_nInstallResult; }
    // Whether Status() comes from InstallOV's result: an installation that
    // was not found up to date, or a check that failed after identifying
    // the device.
    bool InstallRan() const { return m_bInstallRan; }
    // Why the installation failed, as the device's client last saw it;
    // after a success (or a ready check), why the application list did
    // not prove the device up to date, if it did not.
    const FailureCause& Cause() const { return m_cause; }
    // The installer service answered at least one request of it.
    bool ServiceAnswered() const { return m_bServiceAnswered; }
    // The application version read from the device before any upload (""
    // when it was not installed); none when it was not read.
    const std::optional<std::u16string>& VersionBefore() const { return m_versionBefore; }

private:
    void Install(OVDevice& client);
    void Check(OVDevice& client);
    // Status and cause from m_nInstallResult and what the client found.
    void TakeResult(const OVDevice& client);

    std::u16string m_strPackagePath;
    Ipv4Address m_address;
    std::optional<DeviceRecord> m_record;
    IdentifyHook m_identify;
    ClientFactory m_makeClient;
    FileIdentity m_packageIdentity;
    bool m_bHasPackageIdentity = false;
    InstallStatus m_nStatus = STATUS_NOT_RUN;
    ::InstallResult m_nInstallResult = ::InstallResult::Succeeded;
    bool m_bInstallRan = false;
    FailureCause m_cause;
    bool m_bServiceAnswered = false;
    std::optional<std::u16string> m_versionBefore;
    bool m_bCheckOnly = false;
    FinishedHook m_finishedHook;
};
