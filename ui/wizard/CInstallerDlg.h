#pragma once
// The wizard frame (form 102): the page area with the package page and
// the device page, the Back and Next/Setup buttons, and the frame's share of
// a Setup run (the installation job behind the progress dialog). The frame takes
// the size its pages ask for, within the screen, and can be resized and
// maximised; the pages follow the page area. Enter, Escape and F1 do nothing; the close request is the only way out.
// The About box is in the frame's context menu (Linux desktops give a program no system menu to extend).
#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <memory>
#include <vector>

#include "jobs/CredentialCheck.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/SetupSummary.h"
#include "ui/wizard/SetupProgress.h"
#include "ui/wizard/WizardContext.h"

class InstallJob;
class QPushButton;
class StatusDlg;
class QWidget;
class WizardPageHost;

class CInstallerDlg : public QDialog {
    Q_OBJECT
public:
    CInstallerDlg(InstallerSession& session, DeviceSearch& search, QWidget* parent = nullptr);
    ~CInstallerDlg() override;

    void GoNext(bool skipConsent);
    void GoBack();
    void UpdateWizardButtons();
    void StartSetup();
    void ShowSetupSummary();

    // The end of a Setup run, after the progress dialog has gone: the
    // device page's list and the result message. result: the job's result,
    // or StatusDlg::kNotStarted when the run could not start.
    void OnSetupCompleted(int result);

    WizardPageHost* PageHost() const { return m_pPageHost.get(); }
    QPushButton* NextButton() const { return m_nextButton; }
    QPushButton* BackButton() const { return m_backButton; }
    // The progress dialog of the latest Setup run (null before the first);
    // kept until the next run.
    StatusDlg* SetupStatusDialog() const { return m_pStatusDlg.get(); }
    // The details section of the latest result message.
    QString LastDetails() const { return m_lastDetails; }

public slots:
    void accept() override {}  // Enter: nothing
    void reject() override {}  // Escape: nothing

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowAboutBox();
    // What the device page's form asks for beyond the package page's.
    QSize DevicePageGrowth() const;
    QString SetupDetailsText() const;
    // The latest run's rows in words (the command line's), in address
    // order; none before a run.
    std::vector<ReportRow> DetailRows() const;
    // The addresses of the latest run that did not end installed.
    QStringList FailedAddresses() const;
    // The message that names the device and the field of a credential the
    // locale's character set cannot carry.
    QString CredentialProblemText(const CredentialProblem& problem) const;
    void RunSetupJob();
    void ShowSetupMessage(const SetupMessage& message);

    InstallerSession& m_session;
    WizardContext m_context;
    QIcon m_hIcon;
    std::unique_ptr<WizardPageHost> m_pPageHost;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_backButton = nullptr;
    std::unique_ptr<InstallJob> m_pJob;
    std::unique_ptr<StatusDlg> m_pStatusDlg;
    SetupProgress m_progress;
    QString m_lastDetails;
    bool m_bShownOnce = false;
};
