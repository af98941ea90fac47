#pragma once
// Carries the installation job's per-device reports from its worker threads
// to the user-interface thread: the job's callback emits DeviceFinished,
// which reaches receivers of another thread queued, in the order the job
// reported. Holds no state of its own.
#include <QObject>
#include <QString>

class InstallJob;

class SetupProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Hands job a callback that emits DeviceFinished. The job must not run
    // after this object has gone.
    void Attach(InstallJob& job);

signals:
    // One device of the run has its final outcome.
    void DeviceFinished(const QString& address);
};
