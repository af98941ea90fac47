#pragma once
// The modal progress dialog of a background operation (template 131): a
// one-line text and a Cancel button, while the operation runs on a runner
// thread (jobs/BackgroundRunner).
//
// - Cancel disables itself, then calls the listener's OnTaskCancel; the
//   dialog stays until the operation has returned.
// - Escape and the close request are ignored until the operation has
//   finished; Enter does nothing (no button is a default button).
// - WM_STATUS_START (posted to itself at initialisation) starts the runner;
//   WM_TASK_COMPLETED (posted by the runner thread, wParam and lParam the
//   high and low 16 bits of its thread id) waits for the thread, closes the
//   dialog and calls OnTaskCompleted(taskId, result).
// - When the runner thread cannot be created, the dialog closes by itself and
//   the listener receives OnTaskCompleted(taskId, 100).
//
// An optional second line ("3 / 12" during a Setup run) shows the dialog's
// detail text; its owner sets it on the user-interface thread, directly or
// through the count (StartCount, then CountOne per finished device).
#include <QDialog>
#include <QPointer>
#include <cstddef>
#include <memory>

#include "jobs/BackgroundRunner.h"
#include "jobs/BackgroundTaskListener.h"

class QLabel;
class QPushButton;

class StatusDlg : public QDialog {
    Q_OBJECT
public:
    explicit StatusDlg(QWidget* parent = nullptr);
    ~StatusDlg() override;

    // Stores listener, text id and task id; shows the dialog modally and runs
    // the operation. Returns the dialog's end code (QDialog::Accepted when the
    // operation ended). OnTaskCompleted has been called when it returns.
    int RunModal(CBackgroundTaskListener* listener, int textId, int taskId);

    // The line under the progress text; an empty text hides it. A text set
    // before RunModal shows from the start. User-interface thread only.
    void SetDetailText(const QString& text);
    QString DetailText() const { return m_detailText; }
    // The count of an operation over total items: "0 / total" now, one more
    // with each CountOne.
    void StartCount(std::size_t total);
    void CountOne();

    // Test access.
    QPushButton* CancelButton() const { return m_cancelButton; }
    QLabel* TextLabel() const { return m_textLabel; }
    QLabel* DetailLabel() const { return m_detailLabel; }
    bool IsFinished() const { return m_runner && m_runner->IsFinished(); }
    int Result() const { return m_result; }

public slots:
    void accept() override;  // Enter: nothing
    void reject() override;  // Escape: only once finished

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void RunTask();
    void OnTaskCompletedMessage(quintptr wParam, qintptr lParam);
    void OnCancelClicked();
    void ShowCount();

    QPushButton* m_cancelButton = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
    int m_textId = 0;
    QString m_detailText;
    std::size_t m_countDone = 0;
    std::size_t m_countTotal = 0;
    CBackgroundTaskListener* m_listener = nullptr;
    int m_taskId = 0;
    int m_result = -1;
    bool m_finished = false;  // also set when the thread could not start
    bool m_startPosted = false;
    std::unique_ptr<BackgroundRunner> m_runner;
};

// Runs listener->OnTaskExecute(taskId) behind a modal StatusDlg of its own
// showing string textId; the dialog is gone when the call returns (nothing
// reads it afterwards). User-interface thread only. parent: the window the
// dialog is modal over (default: the active window). Returns the dialog's
// end code; callers ignore it.
int RunBackgroundTask(CBackgroundTaskListener* listener, int textId, int taskId, QWidget* parent = nullptr);
