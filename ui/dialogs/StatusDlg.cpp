#include "ui/dialogs/StatusDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "foundation/Log.h"
#include "ui/WindowMessage.h"
#include "ui/templates/DialogTemplate.h"
#include "ui/templates/TemplateBuilder.h"
#include "ui/templates/UiStrings.h"

StatusDlg::StatusDlg(QWidget* parent) : QDialog(parent)
{
    TemplateBuilder::Build(this, IDD_STATUS_DLG, UiLanguage());
    setModal(true);
    m_textLabel = TemplateBuilder::Control<QLabel>(this, StatusControl::kText);
    m_detailLabel = findChild<QLabel*>(QStringLiteral("detail"), Qt::FindDirectChildrenOnly);
    m_cancelButton = TemplateBuilder::Control<QPushButton>(this, StatusControl::kCancel);
    connect(m_cancelButton, &QPushButton::clicked, this, &StatusDlg::OnCancelClicked);
}

StatusDlg::~StatusDlg()
{
    // A runner thread that is still running is waited for here (the
    // dialog is modal, so this only happens at application end).
    m_runner.reset();
}

void StatusDlg::SetDetailText(const QString& text)
{
    m_detailText = text;
    if (m_detailLabel == nullptr)
        return;
    m_detailLabel->setText(text);
    m_detailLabel->setVisible(!text.isEmpty());
}

void StatusDlg::StartCount(std::size_t total)
{
    m_countDone = 0;
    m_countTotal = total;
    ShowCount();
}

void StatusDlg::CountOne()
{
    ++m_countDone;
    ShowCount();
}

void StatusDlg::ShowCount()
{
    SetDetailText(QStringLiteral("%1 / %2").arg(m_countDone).arg(m_countTotal));
}

int StatusDlg::RunModal(CBackgroundTaskListener* listener, int textId, int taskId)
{
    m_listener = listener;
    m_textId = textId;
    m_taskId = taskId;
    m_result = -1;
    m_finished = false;
    m_startPosted = false;
    SetDetailText(m_detailText);
    return exec();
}

void StatusDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_startPosted)
        return;
    // Dialog initialisation: the text, the button, and the deferred start.
    m_startPosted = true;
    m_textLabel->setText(UiString(m_textId));
    m_cancelButton->setVisible(true);
    m_cancelButton->setEnabled(true);
    WindowMessage::Post(this, WM_STATUS_START, 0, 0);
}

void StatusDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The dialog has no caption; a thin frame sets it off from the window
    // below, as a modal frame does.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool StatusDlg::event(QEvent* event)
{
    if (WindowMessage::As(event, WM_STATUS_START)) {
        RunTask();
        return true;
    }
    if (const WindowMessage* message = WindowMessage::As(event, WM_TASK_COMPLETED)) {
        OnTaskCompletedMessage(message->WParam(), message->LParam());
        return true;
    }
    return QDialog::event(event);
}

void StatusDlg::RunTask()
{
    m_finished = false;
    m_textLabel->setText(UiString(m_textId));
    m_cancelButton->setVisible(true);

    m_runner = std::make_unique<BackgroundRunner>();
    const bool started = m_runner->Start(m_listener, m_taskId, [this](uint32_t threadId) {
        // Runner thread: result and finished are stored in the runner; the
        // message only wakes the dialog. The dialog outlives the thread (its
        // destructor waits for it), so posting to it here is safe.
        WindowMessage::Post(this, WM_TASK_COMPLETED, (threadId >> 16) & 0xFFFFu, threadId & 0xFFFFu);
    });
    if (!started) {
        WriteLogA("StatusDlg::RunTask(): Create thread failed.\n");
        // No runner will ever finish: the dialog closes now and reports 100.
        m_result = kBackgroundTaskNotStarted;
        m_finished = true;
        done(QDialog::Accepted);
        if (m_listener != nullptr)
            m_listener->OnTaskCompleted(m_taskId, kBackgroundTaskNotStarted);
        return;
    }
    WriteLog(u"StatusDlg::RunTask(): Thread created:0x%lx\n", static_cast<unsigned long>(m_runner->ThreadId()));
}

void StatusDlg::OnTaskCompletedMessage(quintptr wParam, qintptr lParam)
{
    const uint32_t threadId = (static_cast<uint32_t>(wParam & 0xFFFFu) << 16) | static_cast<uint32_t>(lParam & 0xFFFFu);
    if (m_runner)
        m_runner->WaitForThread(threadId);
    const bool finished = m_runner && m_runner->IsFinished();
    if (finished) {
        m_finished = true;
        m_result = m_runner->Result();
        if (isVisible())
            done(QDialog::Accepted);
    }
    if (m_listener != nullptr)
        m_listener->OnTaskCompleted(m_taskId, m_result);
}

void StatusDlg::OnCancelClicked()
{
    m_cancelButton->setEnabled(false);
    if (m_listener != nullptr)
        m_listener->OnTaskCancel(m_taskId);
}

void StatusDlg::accept()
{
    // Enter: nothing. The dialog ends only when the operation has ended.
}

void StatusDlg::reject()
{
    if (m_finished)
        QDialog::reject();
}

void StatusDlg::closeEvent(QCloseEvent* event)
{
    if (!m_finished) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int RunBackgroundTask(CBackgroundTaskListener* listener, int textId, int taskId, QWidget* parent)
{
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    StatusDlg dialog(parent);
    return dialog.RunModal(listener, textId, taskId);
}
