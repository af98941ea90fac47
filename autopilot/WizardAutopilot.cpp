/*
 * Runs the installer wizard from a script of steps. A 50 ms timer calls Tick, which hands the
 * current step to RunStep. A step that returns false is tried again on the next tick, until it is
 * done or 120 s pass; then Fail reports what is on screen and ends the program. RunStep first
 * handles steps that work whatever is on screen, then the dialog steps in RunDialogStep, then the
 * frame steps, which need the frame idle, and last the device-page steps in RunDevicePageStep.
 * Clicks and closes are posted as queued calls, so a step returns before any modal loop they open
 * begins.
 */
#include "autopilot/WizardAutopilot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "ui/dialogs/StatusDlg.h"
#include "ui/pages/InitialPage.h"
#include "ui/pages/InstallPage.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/wizard/CInstallerDlg.h"
#include "ui/wizard/WizardPageHost.h"

namespace {

constexpr int kTickMs = 50;
// Each step's clock starts when the step before it finishes. A sleep's wait therefore counts
// against the step that follows it.
constexpr qint64 kStepTimeoutMs = 120000;

// The progress dialog on show, or null.
StatusDlg* ShownProgress()
{
    // qobject_cast gives null when nothing is modal or the modal widget is some other type, and
    // the isVisible test drops a hidden dialog.
    auto* status = qobject_cast<StatusDlg*>(QApplication::activeModalWidget());
    return status != nullptr && status->isVisible() ? status : nullptr;
}

bool ProgressUp()
{
    return ShownProgress() != nullptr;
}

QMessageBox* MessageUp()
{
    // Only a message box that is itself the active modal widget counts. One under another dialog
    // is not seen.
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

}  // namespace

// Reads the whole file as UTF-8, one step per line. An unreadable file ends the program with
// status 3 before any step runs.
std::unique_ptr<WizardAutopilot> WizardAutopilot::FromFile(const QString& path, CInstallerDlg* frame)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "vxinstall: autopilot: cannot read %s\n", qPrintable(path));
        std::exit(3);
    }
    QStringList steps;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        // Keeps the text before the first '#', so "next   # on" becomes "next". A '#' can
        // therefore never appear inside a step's argument.
        const QString step = line.section('#', 0, 0).trimmed();
        if (!step.isEmpty())
            steps << step;
    }
    return std::make_unique<WizardAutopilot>(frame, steps);
}

// The timer starts at once, and the first step's 120 s are counted from construction.
WizardAutopilot::WizardAutopilot(CInstallerDlg* frame, QStringList steps) : m_frame(frame), m_steps(std::move(steps))
{
    connect(&m_timer, &QTimer::timeout, this, &WizardAutopilot::Tick);
    m_timer.start(kTickMs);
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
}

void WizardAutopilot::Fail(const QString& why)
{
    QString state;
    // Adds the progress count or the message box text, so the error line shows what blocked the
    // step.
    if (ProgressUp())
        state = QStringLiteral(" (progress dialog up, count \"%1\")").arg(ShownProgress()->DetailText());
    else if (MessageUp() != nullptr)
        state = QStringLiteral(" (message box up: \"%1\")").arg(MessageUp()->text());
    // The step number is shown counting from 1, which is m_next + 1. Past the last step the step
    // text is empty.
    std::fprintf(stderr, "vxinstall: autopilot: step %d \"%s\": %s%s\n", m_next + 1,
                 m_next < m_steps.size() ? qPrintable(m_steps[m_next]) : "", qPrintable(why), qPrintable(state));
    std::fflush(stderr);
    // _Exit skips destructors and does not flush stdio streams, which is why stderr is flushed
    // first.
    std::_Exit(3);
}

void WizardAutopilot::Tick()
{
    // All steps are done. The timer stays stopped, and the restart below is also skipped once
    // m_next reaches the end.
    if (m_next >= m_steps.size()) {
        m_timer.stop();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < m_sleepUntil)
        return;
    // The timeout is checked before the step runs, so a step that is still failing is cut off
    // here.
    if (now - m_stepStarted > kStepTimeoutMs)
        Fail(QStringLiteral("timed out"));
    // Steps are non-empty after trimming, so words always has a first word. Runs of spaces
    // collapse.
    const QStringList words = m_steps[m_next].split(' ', Qt::SkipEmptyParts);
    // A step's action may open a modal dialog; the timer keeps ticking in it.
    m_timer.stop();
    const bool done = RunStep(words);
    if (done) {
        // On false, m_next and m_stepStarted stay as they are, so the same step is retried and its
        // timeout keeps running.
        ++m_next;
        m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    }
    if (m_next < m_steps.size())
        m_timer.start(kTickMs);
}

bool WizardAutopilot::RunStep(const QStringList& words)
{
    const QString& verb = words[0];
    const QString arg = words.size() > 1 ? words[1] : QString();
    WizardPageHost* host = m_frame->PageHost();
    InstallPage* page = host->DevicePage();
    const bool idle = !ProgressUp() && QApplication::activeModalWidget() == m_frame;

    if (verb == "sleep") {
        // toInt gives 0 for a non-number, so such a sleep does not wait. Tick holds off the next
        // step until this time.
        m_sleepUntil = QDateTime::currentMSecsSinceEpoch() + arg.toInt();
        return true;
    }
    if (verb == "wait-progress") {
        if (!ProgressUp())
            return false;
        // The count line reads "finished / selected".
        QLabel* count = ShownProgress()->DetailLabel();
        // Uses the count label's first word: for "7 / 12" and "wait-progress 5", 7 >= 5, so the
        // step is done. With no N, the step is done as soon as the dialog is up.
        return arg.isEmpty() ||
            (count != nullptr && count->isVisible() && count->text().section(' ', 0, 0).toInt() >= arg.toInt());
    }
    if (verb == "wait-message")
        return MessageUp() != nullptr;
    if (verb == "dismiss") {
        QMessageBox* box = MessageUp();
        if (box == nullptr)
            return false;
        // Queued, so Tick returns and restarts the timer before the box's exec returns with Ok.
        QMetaObject::invokeMethod(
            box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        return true;
    }
    if (verb == "screenshot")
        return Screenshot(arg);
    // These act on dialogs over the frame, so they do not wait for the frame to be idle.
    if (verb == "wait-dialog" || verb == "type" || verb == "close-dialog" || verb == "show-details")
        return RunDialogStep(words);
    if (!idle)
        return false;

    if (verb == "package") {
        // Words are joined again with one space, so "a  b" in a path becomes "a b".
        host->PackagePage()->PathEdit()->setText(words.mid(1).join(' '));
        return true;
    }
    if (verb == "next" || verb == "back") {
        QPushButton* button = verb == "next" ? m_frame->NextButton() : m_frame->BackButton();
        // Queued, because the button's handler may open a modal dialog. It then runs from the
        // event loop after Tick has restarted the timer.
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        return true;
    }
    if (verb == "close") {
        QMetaObject::invokeMethod(m_frame, &QWidget::close, Qt::QueuedConnection);
        return true;
    }
    if (verb == "maximize" || verb == "restore") {
        if (verb == "maximize")
            m_frame->showMaximized();
        else
            m_frame->showNormal();
        return true;
    }
    // Device-page steps wait until the page exists, reports ready and is the current page.
    if (page == nullptr || page->m_bPageReady == 0 || host->CurrentPage() != page)
        return false;
    return RunDevicePageStep(page, words);
}

// Any verb not matched here reaches Fail. A misspelt verb is therefore reported only once the
// device page is ready and current.
bool WizardAutopilot::RunDevicePageStep(InstallPage* page, const QStringList& words)
{
    const QString& verb = words[0];
    const QString arg = words.size() > 1 ? words[1] : QString();
    const QString rest = words.size() > 2 ? words.mid(2).join(' ') : QString();
    CPrinterListView* list = page->DeviceList();
    if (verb == "wait-devices")
        return list->GetItemCount() >= arg.toInt();
    if (verb == "cell") {
        const int row = arg.toInt();
        const QString which = words.value(2);
        // Any word other than "id" or "pin" picks the remote PIN column.
        const int column = which == "id" ? CPrinterListView::kColumnAdminId
            : which == "pin"             ? CPrinterListView::kColumnAdminPin
                                         : CPrinterListView::kColumnRemotePin;
        // A row past the end fails at once instead of waiting.
        if (row >= list->GetItemCount())
            Fail(QStringLiteral("no such row"));
        // Opened as a double-click would open it; the text is stored at once.
        const QModelIndex cell = list->model()->index(row, column);
        list->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(cell));
        if (editor == nullptr)
            Fail(QStringLiteral("no cell editor"));
        // The text is every word after the column word.
        editor->setText(words.mid(3).join(' '));
        list->CommitPendingEdit();
        list->setFocus();
        return true;
    }
    if (verb == "list-home") {
        list->clearSelection();
        list->scrollToTop();
        return true;
    }
    if (verb == "import") {
        page->ImportCredentials(words.mid(1).join(' '));
        return true;
    }
    if (verb == "bulk-credentials") {
        QMetaObject::invokeMethod(page, &InstallPage::AskCredentialsOfCheckedDevices, Qt::QueuedConnection);
        return true;
    }
    if (verb == "untick") {
        // A non-number row becomes 0.
        list->SetCheck(arg.toInt(), false);
        return true;
    }
    if (verb == "ip-mode" || verb == "found-mode") {
        (verb == "ip-mode" ? page->IpAddressRadio() : page->FoundDevicesRadio())->click();
        return true;
    }
    if (verb == "address") {
        const QStringList parts = arg.split('.');
        if (parts.size() != 4)
            Fail(QStringLiteral("not a dotted address"));
        for (int i = 0; i < 4; ++i)
            page->AddressControl()->Field(i)->setText(parts[i]);
        return true;
    }
    if (verb == "box") {
        // "id" and "pin" pick their boxes, and any other word picks the remote PIN box. The text
        // is everything after that word.
        QLineEdit* box = arg == "id" ? page->AdminIdBox() : arg == "pin" ? page->AdminPinBox() : page->RemotePinBox();
        // Entering and leaving the box as the user would, whether or not the
        // window has the keyboard focus (Xvfb has no window manager to give it).
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box, &focusIn);
        box->setText(rest);
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &focusOut);
        return true;
    }
    Fail(QStringLiteral("unknown step"));
}

// show-details works on a message box. The other verbs need a modal QDialog that is neither the
// frame nor a message box, and are retried until one is up.
bool WizardAutopilot::RunDialogStep(const QStringList& words)
{
    const QString& verb = words[0];
    QWidget* modal = QApplication::activeModalWidget();
    if (verb == "show-details") {
        QMessageBox* box = MessageUp();
        QPushButton* button = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("showDetails")) : nullptr;
        if (button == nullptr)
            return false;
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        return true;
    }
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr || dialog == m_frame || qobject_cast<QMessageBox*>(dialog) != nullptr)
        return false;
    if (verb == "wait-dialog")
        return dialog->objectName() == words.value(1) && dialog->isVisible();
    if (verb == "close-dialog") {
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return true;
    }
    // The line edit is found by object name anywhere inside the dialog. If none matches, the step
    // fails at once instead of retrying.
    auto* edit = dialog->findChild<QLineEdit*>(words.value(1));
    if (edit == nullptr)
        Fail(QStringLiteral("no such box"));
    edit->setText(words.mid(2).join(' '));
    return true;
}

bool WizardAutopilot::Screenshot(const QString& path)
{
    // The window with its title bar: the client geometry and the window
    // manager's frame around it.
    const auto outer = [](QWidget* window) {
        QRect rect = window->geometry();
        // windowHandle is null until the widget has a native window. In that case only the client
        // geometry is used.
        if (QWindow* handle = window->windowHandle())
            rect = rect.marginsAdded(handle->frameMargins());
        return rect;
    };
    QRect area = outer(m_frame);
    QWidget* modal = QApplication::activeModalWidget();
    // The shot is the smallest rectangle that holds both the frame and the dialog over it.
    if (modal != nullptr && modal != m_frame)
        area = area.united(outer(modal));
    // Window id 0 grabs from the whole screen, cut to area in screen coordinates.
    const QPixmap shot = m_frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || !shot.save(path, "PNG"))
        Fail(QStringLiteral("cannot save the screenshot"));
    return true;
}
