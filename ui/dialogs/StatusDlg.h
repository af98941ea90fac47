#pragma once
// The modal progress dialog of a background operation (form 131): a
// one-line text and a Cancel button, while the operation runs on a thread of
// the dialog's QThreadPool.
//
// - The operation starts once the dialog is on show. A QFutureWatcher tells
//   the dialog when it has returned; the dialog then closes and RunModal
//   returns the operation's result, so whatever the owner does with it
//   happens after the dialog has gone.
// - Cancel disables itself, then calls the operation's cancel; the dialog
//   stays until the operation has returned.
// - Escape and the close request are ignored until the operation has
//   finished; Enter does nothing (no button is a default button).
// - When the pool has no thread for the operation, the dialog closes by
//   itself and the result is kNotStarted.
//
// An optional second line ("3 / 12" during a Setup run) shows the dialog's
// detail text; its owner sets it on the user-interface thread, directly or
// through the count (StartCount, then CountOne per finished device).
#include <QDialog>
#include <QFutureWatcher>
#include <QThreadPool>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

class StatusDlg : public QDialog {
    Q_OBJECT
public:
    // The result of an operation that could not start.
    static constexpr int kNotStarted = 100;

    struct Operation {
        std::function<int()> run;      // on the pool's thread; returns the result
        std::function<void()> cancel;  // on the user-interface thread; returns at once
    };

    explicit StatusDlg(QWidget* parent = nullptr);
    // Waits for an operation that is still running (only at application
    // end: the dialog is modal).
    ~StatusDlg() override;

    // Shows the dialog modally with string textId while the operation runs,
    // and returns its result (kNotStarted when it could not start).
    int RunModal(const Operation& operation, int textId);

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
    bool IsFinished() const { return m_finished; }
    int Result() const { return m_result; }

    // Operations run on this pool instead of the dialog's own (tests: a pool
    // whose threads are all busy); null restores the dialog's own.
    static void SetThreadPoolForTesting(QThreadPool* pool);

public slots:
    void accept() override;  // Enter: nothing
    void reject() override;  // Escape: only once finished

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the pool's thread hands over: the result, published before the
    // future finishes. Qt is not instrumented for the thread sanitizer, so
    // the hand-off goes through this atomic as well as through the future.
    struct Outcome {
        std::atomic<int> result {-1};
    };

    void StartOperation();
    void OnOperationFinished();
    void Finish(int result);
    void OnCancelClicked();
    void ShowCount();

    QPushButton* m_cancelButton = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
    int m_textId = 0;
    QString m_detailText;
    std::size_t m_countDone = 0;
    std::size_t m_countTotal = 0;
    Operation m_operation;
    int m_result = -1;
    bool m_finished = false;
    bool m_started = false;
    std::shared_ptr<Outcome> m_outcome;
    QThreadPool m_pool;
    QFutureWatcher<void> m_watcher;
};

// Runs the operation behind a modal StatusDlg of its own showing string
// textId and returns its result; the dialog is gone when the call returns.
// User-interface thread only. parent: the window the dialog is modal over
// (default: the active window).
int RunBackgroundTask(const StatusDlg::Operation& operation, int textId, QWidget* parent = nullptr);
