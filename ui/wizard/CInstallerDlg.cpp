#include "ui/wizard/CInstallerDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <string_view>

#include "foundation/Settings.h"
#include "jobs/InstallJob.h"
#include "jobs/InstallerSession.h"
#include "jobs/SetupSummary.h"
#include "platform/CodePage.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/SetupDetailsDlg.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui/forms/WindowFit.h"
#include "ui/models/DeviceListModel.h"
#include "ui/pages/InitialPage.h"
#include "ui/pages/InstallPage.h"
#include "ui/wizard/SetupDetails.h"
#include "ui/wizard/WizardPageHost.h"
#include "ui_CInstallerDlg.h"
#include "ui_InstallPage.h"

// The icon lives in the library's resources, which a static library must
// register itself.
static void InitWizardResources()
{
    Q_INIT_RESOURCE(vxinstall);
}

CInstallerDlg::CInstallerDlg(InstallerSession& session, DeviceSearch& search, QWidget* parent)
    : QDialog(parent), m_session(session), m_context {session, search}
{
    InitWizardResources();
    m_hIcon = QIcon(QStringLiteral(":/vxinstall/vxinstall.svg"));
    Ui::CInstallerDlg form;
    form.setupUi(this);
    ApplyFormTexts(this, UiLanguage());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_nextButton = form.nextButton;
    m_backButton = form.backButton;
    m_backButton->hide();
    connect(m_nextButton, &QPushButton::clicked, this, [this] { GoNext(false); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { GoBack(); });

    setWindowIcon(m_hIcon);

    m_pPageHost = std::make_unique<WizardPageHost>(m_context, form.pageArea);
    m_pPageHost->ShowPage(m_pPageHost->PackagePage());
    // Back hidden, Next reading "&Next >" until the device page shows.
    FitToScreen(this, sizeHint() + DevicePageGrowth());
}

QSize CInstallerDlg::DevicePageGrowth() const
{
    // The device page's window comes into being only when it is first
    // shown; the frame is sized for it from the start, from a copy of its
    // form, so that it does not grow when the user moves on.
    QWidget probe;
    Ui::InstallPage form;
    form.setupUi(&probe);
    ApplyFormTexts(&probe, UiLanguage());
    const QSize packagePage = m_pPageHost->PackagePage()->sizeHint();
    return (probe.sizeHint() - packagePage).expandedTo(QSize(0, 0));
}

CInstallerDlg::~CInstallerDlg()
{
    // Pages before the widgets they are children of; the job after them.
    m_pPageHost.reset();
    m_pStatusDlg.reset();
    m_pJob.reset();
}

void CInstallerDlg::GoNext(bool skipConsent)
{
    if (!m_pPageHost)
        return;
    const unsigned current = m_pPageHost->Current();
    const std::size_t count = m_pPageHost->Pages().size();
    if (current != 0 && current + 1 == count) {
        if (m_pPageHost->CurrentPage()->ValidatePage() != 0)
            StartSetup();
        return;
    }
    if (current == 0)
        m_session.ClearTables();  // whatever the package page answers
    m_pPageHost->AdvancePage(skipConsent);
    UpdateWizardButtons();
    if (!isMaximized() && !isFullScreen())
        FitToScreen(this, size());
}

void CInstallerDlg::GoBack()
{
    if (!m_pPageHost)
        return;
    const unsigned current = m_pPageHost->Current();
    if (current != 0 && m_pPageHost->CurrentPage()->CanGoBack() != 0)
        m_pPageHost->ShowPage(m_pPageHost->Pages()[current - 1]);
    UpdateWizardButtons();
}

void CInstallerDlg::UpdateWizardButtons()
{
    const unsigned current = m_pPageHost->Current();
    m_backButton->setVisible(current != 0);
    m_nextButton->setText(UiString(current + 1 == m_pPageHost->Pages().size() ? IDS_BUTTON_SETUP : IDS_BUTTON_NEXT));
}

void CInstallerDlg::StartSetup()
{
    m_pJob.reset();
    m_pJob = std::make_unique<InstallJob>(m_session, DebugSettings.maxThreadCount);
    m_pJob->CollectSelectedDevices();
    if (m_pJob->DeviceCount() == 0) {
        MessageBox::ShowString(this, IDS_SELECT_DEVICES);
        return;
    }
    // The job would refuse credentials that reach a device altered; say
    // which before anything starts.
    if (const std::optional<CredentialProblem> problem = m_pJob->ValidateCredentials()) {
        MessageBox::Show(this, CredentialProblemText(*problem));
        return;
    }
    RunSetupJob();
}

QString CInstallerDlg::CredentialProblemText(const CredentialProblem& problem) const
{
    const int fieldText = DeviceListModel::HeadingId(problem.field);
    QString device = QString::fromStdString(problem.address.ToString());
    const DeviceRecord* record = FindDeviceRecord(m_session.DeviceTable, problem.address);
    if (record && !record->deviceName.empty())
        device = QStringLiteral("%1 (%2)").arg(QString::fromStdString(record->deviceName), device);
    return UiString(IDS_CREDENTIAL_NOT_REPRESENTABLE).arg(UiString(fieldText), device);
}

void CInstallerDlg::RunSetupJob()
{
    // The dialog of the previous run goes first; this one stays until the
    // next run, so its count can still be read afterwards.
    m_pStatusDlg.reset();
    m_pStatusDlg = std::make_unique<StatusDlg>(this);
    StatusDlg* dialog = m_pStatusDlg.get();
    dialog->StartCount(m_pJob->DeviceCount());
    m_progress.Attach(*m_pJob);
    // Queued: the reports come from worker threads, the count is the
    // dialog's, on this thread.
    const QMetaObject::Connection counting = connect(
        &m_progress, &SetupProgress::DeviceFinished, dialog, [dialog] { dialog->CountOne(); }, Qt::QueuedConnection);
    StatusDlg::Operation setup;
    setup.run = [job = m_pJob.get()] { return static_cast<int>(job->Execute()); };
    setup.cancel = [job = m_pJob.get()] { job->Cancel(); };
    const int result = dialog->RunModal(setup, IDS_SETTING_UP);
    disconnect(counting);
    QMetaObject::invokeMethod(
        this, [this, result] { OnSetupCompleted(result); }, Qt::QueuedConnection);
}

QString CInstallerDlg::SetupDetailsText() const
{
    // Only a run that ran has details: after one that could not start, the
    // job's rows would be empty and the session's table the previous run's.
    if (!m_pJob || !m_pJob->HasRun() || m_pJob->DeviceCount() == 0)
        return QString();
    return BuildSetupDetails(DetailRows(), UiLanguage());
}

std::vector<ReportRow> CInstallerDlg::DetailRows() const
{
    if (!m_pJob || !m_pJob->HasRun())
        return {};
    // In the numeric order of the addresses, as the list shows them.
    std::vector<DeviceOutcomeRow> rows = m_pJob->Rows();
    std::stable_sort(rows.begin(), rows.end(), [](const DeviceOutcomeRow& a, const DeviceOutcomeRow& b) {
        return a.address < b.address;
    });
    RowWording wording;
    wording.language = UiLanguage();
    std::vector<ReportRow> words;
    words.reserve(rows.size());
    for (const DeviceOutcomeRow& row : rows)
        words.push_back(m_pJob->RowInWords(row, wording));
    return words;
}

QStringList CInstallerDlg::FailedAddresses() const
{
    QStringList failed;
    if (m_pJob && m_pJob->HasRun()) {
        for (const DeviceOutcomeRow& row : m_pJob->Rows())
            if (!InstallSucceeded(row.status))
                failed << QString::fromStdString(row.address.ToString());
    }
    return failed;
}

void CInstallerDlg::OnSetupCompleted(int result)
{
    InstallPage* devicePage = m_pPageHost ? m_pPageHost->DevicePage() : nullptr;
    if (devicePage != nullptr)
        devicePage->SetFailedAddresses(FailedAddresses());
    if (devicePage != nullptr && m_pPageHost->CurrentPage() == devicePage)
        devicePage->RefreshDeviceList(false);
    else
        m_session.DevicePageRefreshPending = true;

    m_lastDetails = SetupDetailsText();
    // A completion without a run of ours (none has started yet) reads the
    // session's table, as the summary does.
    if (m_pJob && m_pJob->HasRun())
        ShowSetupMessage(m_pJob->ResultMessage(result, UiLanguage()));
    else
        ShowSetupMessage(
            BuildSetupResultMessage(result, m_session.InstallOutcomeTable, m_session.DeviceTable, UiLanguage()));
}

void CInstallerDlg::ShowSetupSummary()
{
    ShowSetupMessage(BuildSetupSummary(m_session.InstallOutcomeTable, m_session.DeviceTable, UiLanguage()));
}

void CInstallerDlg::ShowSetupMessage(const SetupMessage& message)
{
    if (message.kind == SetupMessageKind::None)
        return;
    const MessageBox::Icon icon =
        message.kind == SetupMessageKind::Succeeded ? MessageBox::Icon::Information : MessageBox::Icon::Error;
    std::function<void(QWidget*)> openDetails;
    if (!m_lastDetails.isEmpty()) {
        std::vector<ReportRow> rows = DetailRows();
        std::vector<std::string> inputs {Utf16ToUtf8(m_session.PackagePath)};
        openDetails = [rows, inputs](QWidget* parent) {
            SetupDetailsDlg details(rows, inputs, parent);
            details.exec();
        };
    }
    MessageBox::Show(this, QString::fromStdU16String(message.text), icon, m_lastDetails, openDetails);
}

void CInstallerDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void CInstallerDlg::closeEvent(QCloseEvent* event)
{
    if (m_pPageHost) {
        m_pPageHost->PackagePage()->OnPageClose();
        if (InstallPage* devicePage = m_pPageHost->DevicePage())
            devicePage->OnPageClose();
    }
    event->accept();
    QDialog::done(QDialog::Rejected);
}

void CInstallerDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bShownOnce)
        return;
    m_bShownOnce = true;
    // The frame comes to the foreground when it first appears.
    raise();
    activateWindow();
}

void CInstallerDlg::contextMenuEvent(QContextMenuEvent* event)
{
    const QString text = UiString(IDS_ABOUTBOX);
    if (text.isEmpty())
        return;
    QMenu menu(this);
    QAction* about = menu.addAction(text);
    if (menu.exec(event->globalPos()) == about)
        ShowAboutBox();
}

void CInstallerDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}
