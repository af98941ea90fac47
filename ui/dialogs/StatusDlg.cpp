#include "ui/dialogs/StatusDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QRunnable>

#include "foundation/Log.h"
#include "platform/ProcessInfo.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui_StatusDlg.h"

namespace {
QThreadPool* g_testPool = nullptr;
}  // namespace

StatusDlg::StatusDlg(QWidget* parent) : QDialog(parent)
{
    Ui::StatusDlg form;
    form.setupUi(this);
    ApplyFormTexts(this, UiLanguage());
    // No caption and no system menu: the dialog ends only with its operation.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);
    m_textLabel = form.text;
    m_detailLabel = form.detail;
    m_detailLabel->hide();
    m_cancelButton = form.cancelButton;
    connect(m_cancelButton, &QPushButton::clicked, this, &StatusDlg::OnCancelClicked);
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &StatusDlg::OnOperationFinished);
    // One operation at a time, each on a thread of its own.
    m_pool.setMaxThreadCount(1);
}

StatusDlg::~StatusDlg()
{
    m_watcher.waitForFinished();
}

void StatusDlg::SetThreadPoolForTesting(QThreadPool* pool)
{
    g_testPool = pool;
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

int StatusDlg::RunModal(const Operation& operation, int textId)
{
    m_operation = operation;
    m_textId = textId;
    m_result = -1;
    m_finished = false;
    m_started = false;
    SetDetailText(m_detailText);
    // The text is there before the dialog first shows, so that it opens at
    // the size of its content.
    m_textLabel->setText(UiString(m_textId));
    exec();
    return m_result;
}

void StatusDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    // The button, and the start once the dialog is on show.
    m_started = true;
    m_cancelButton->setVisible(true);
    m_cancelButton->setEnabled(true);
    QMetaObject::invokeMethod(this, &StatusDlg::StartOperation, Qt::QueuedConnection);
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

void StatusDlg::StartOperation()
{
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> future = promise->future();
    QRunnable* runnable = QRunnable::create([outcome, promise, run = m_operation.run] {
        promise->start();
        WriteLog(u"StatusDlg::RunTask(): Thread created:0x%lx\n",
                 static_cast<unsigned long>(GetCurrentThreadIdValue()));
        outcome->result.store(run ? run() : 0, std::memory_order_release);
        promise->finish();
    });
    QThreadPool* pool = g_testPool != nullptr ? g_testPool : &m_pool;
    if (!pool->tryStart(runnable)) {
        delete runnable;
        WriteLogA("StatusDlg::RunTask(): Create thread failed.\n");
        Finish(kNotStarted);
        return;
    }
    m_outcome = outcome;
    m_watcher.setFuture(future);
}

void StatusDlg::OnOperationFinished()
{
    if (m_outcome)
        Finish(m_outcome->result.load(std::memory_order_acquire));
}

void StatusDlg::Finish(int result)
{
    m_result = result;
    m_finished = true;
    if (isVisible())
        done(QDialog::Accepted);
}

void StatusDlg::OnCancelClicked()
{
    m_cancelButton->setEnabled(false);
    if (m_operation.cancel)
        m_operation.cancel();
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
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

int RunBackgroundTask(const StatusDlg::Operation& operation, int textId, QWidget* parent)
{
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    StatusDlg dialog(parent);
    return dialog.RunModal(operation, textId);
}
