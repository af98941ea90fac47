// The progress dialog: an immediate result, Cancel disabling itself, Escape,
// close and Enter ignored while the operation runs, the result passed
// through exactly and only once the dialog has gone, and 100 when the
// operation cannot start.
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/StringTable.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"

namespace {

// The progress dialog on show, or null.
StatusDlg* ShownStatusDlg()
{
    auto* dialog = qobject_cast<StatusDlg*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// The dialog's controls, as its form names them.
QPushButton* CancelButton(const StatusDlg* dialog)
{
    return FindControl<QPushButton>(dialog, StatusControl::kCancel);
}
QLabel* TextLabel(const StatusDlg* dialog)
{
    return FindControl<QLabel>(dialog, StatusControl::kText);
}
QLabel* DetailLabel(const StatusDlg* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("detail"), Qt::FindDirectChildrenOnly);
}

// An operation that can be held until the test releases it.
class FakeOperation {
public:
    explicit FakeOperation(int result, bool hold = false) : m_result(result), m_hold(hold) {}

    StatusDlg::Operation Operation()
    {
        return {[this] { return Run(); }, [this] { Cancel(); }};
    }
    int Run()
    {
        m_executeThread = std::this_thread::get_id();
        m_started.store(true);
        if (m_beforeReturn)
            m_beforeReturn();
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return !m_hold; });
        return m_result;
    }
    void Cancel()
    {
        m_cancelThread = std::this_thread::get_id();
        ++m_cancels;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_hold = false;
        }
        m_wake.notify_all();
    }

    const int m_result;
    std::atomic<bool> m_started {false};
    std::thread::id m_executeThread;  // read after the run
    std::thread::id m_cancelThread;
    int m_cancels = 0;
    std::function<void()> m_beforeReturn;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_hold;
};

// Calls action once, from inside the dialog's modal loop, when the dialog
// is on show and the operation has started.
void WhenRunning(FakeOperation& operation, std::function<void(StatusDlg*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &operation, action] {
        StatusDlg* dialog = ShownStatusDlg();
        if (dialog == nullptr || !operation.m_started.load())
            return;
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

void PressKey(QWidget* widget, int key)
{
    QTest::keyClick(widget, Qt::Key(key));
    QCoreApplication::processEvents();
}

}  // namespace

class StatusDlgTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void immediateResultPassedThroughExactly_data();
    void immediateResultPassedThroughExactly();
    void cancelDisablesItselfAndKeysAreIgnored();
    void reports100WhenTheOperationCannotStart();
    void eachRunHasADialogOfItsOwn();
    void detailLineCountsOnTheDialog();
};

void StatusDlgTest::init()
{
    SetUiLanguage(Language::English);
}

void StatusDlgTest::cleanup()
{
    StatusDlg::SetThreadPoolForTesting(nullptr);
}

void StatusDlgTest::immediateResultPassedThroughExactly_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("textId");
    QTest::newRow("search finished") << 0 << int(IDS_SEARCHING);
    QTest::newRow("search cancelled") << 2 << int(IDS_SEARCHING);
    QTest::newRow("job all succeeded") << 2 << int(IDS_SETTING_UP);
    QTest::newRow("job some failed") << 1 << int(IDS_SETTING_UP);
    QTest::newRow("negative") << -7 << int(IDS_SETTING_UP);
}

void StatusDlgTest::immediateResultPassedThroughExactly()
{
    QFETCH(int, result);
    QFETCH(int, textId);
    FakeOperation operation(result);
    StatusDlg owned;
    const int returned = owned.RunModal(operation.Operation(), textId);
    // The result comes back once the dialog has gone.
    QCOMPARE(returned, result);
    QCOMPARE(owned.Result(), result);
    QVERIFY(owned.IsFinished());
    QVERIFY(operation.m_started.load());
    QVERIFY(operation.m_executeThread != std::this_thread::get_id());
    QVERIFY(!owned.isVisible());
    QCOMPARE(ShownStatusDlg(), nullptr);
    QCOMPARE(TextLabel(&owned)->text(), UiString(textId));
    QVERIFY(CancelButton(&owned)->isEnabled());
    QCOMPARE(operation.m_cancels, 0);
}

void StatusDlgTest::cancelDisablesItselfAndKeysAreIgnored()
{
    FakeOperation operation(2, /*hold=*/true);
    bool checked = false;
    WhenRunning(operation, [&](StatusDlg* dialog) {
        // Escape, the close request and Enter do nothing while it runs.
        PressKey(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->close();
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        PressKey(CancelButton(dialog), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(operation.m_cancels, 0);
        QVERIFY(!CancelButton(dialog)->autoDefault());

        // Cancel greys itself, asks the operation to stop, and the dialog
        // stays until the operation has returned.
        QTest::mouseClick(CancelButton(dialog), Qt::LeftButton);
        QVERIFY(!CancelButton(dialog)->isEnabled());
        QCOMPARE(operation.m_cancels, 1);
        QCOMPARE(operation.m_cancelThread, std::this_thread::get_id());
        QTest::mouseClick(CancelButton(dialog), Qt::LeftButton);
        QCOMPARE(operation.m_cancels, 1);
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->IsFinished());
        checked = true;
        operation.Release();
    });
    QCOMPARE(RunBackgroundTask(operation.Operation(), IDS_SETTING_UP), 2);
    QVERIFY(checked);
    QCOMPARE(ShownStatusDlg(), nullptr);
}

void StatusDlgTest::reports100WhenTheOperationCannotStart()
{
    // A pool whose one thread is taken has none for the operation.
    QThreadPool busy;
    busy.setMaxThreadCount(1);
    QSemaphore gate;
    busy.start([&gate] { gate.acquire(); });
    StatusDlg::SetThreadPoolForTesting(&busy);

    FakeOperation operation(2);
    // If the dialog stayed up the test would hang here; fail it instead.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (StatusDlg* dialog = ShownStatusDlg())
            dialog->done(QDialog::Rejected);
    });
    guard.start(5000);
    const int result = RunBackgroundTask(operation.Operation(), IDS_SETTING_UP);
    gate.release();
    busy.waitForDone();
    QCOMPARE(result, StatusDlg::kNotStarted);
    QVERIFY(!operation.m_started.load());
    QCOMPARE(ShownStatusDlg(), nullptr);
}

void StatusDlgTest::eachRunHasADialogOfItsOwn()
{
    // No dialog outlives its run, so none is left for the next to replace.
    QWidget owner;
    for (int result : {1, 2}) {
        FakeOperation operation(result);
        QCOMPARE(RunBackgroundTask(operation.Operation(), IDS_SETTING_UP, &owner), result);
        QVERIFY(owner.findChildren<StatusDlg*>().isEmpty());
    }
}

void StatusDlgTest::detailLineCountsOnTheDialog()
{
    StatusDlg dialog;
    FakeOperation operation(2, /*hold=*/true);
    // From the pool's thread, queued to the dialog as the wizard does.
    operation.m_beforeReturn = [&dialog] {
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(
                &dialog, [&dialog] { dialog.CountOne(); }, Qt::QueuedConnection);
    };
    QString shown;
    QString first;
    bool visible = false;
    // Set before the run: on show from the start.
    dialog.StartCount(12);
    QTimer::singleShot(0, [&] { first = dialog.DetailLabel()->text(); });
    WhenRunning(operation, [&](StatusDlg* running) {
        QTRY_COMPARE(running->DetailLabel()->text(), QStringLiteral("3 / 12"));
        visible = running->DetailLabel()->isVisible();
        shown = running->DetailText();
        operation.Release();
    });
    dialog.RunModal(operation.Operation(), IDS_SETTING_UP);
    QCOMPARE(first, QStringLiteral("0 / 12"));
    QCOMPARE(shown, QStringLiteral("3 / 12"));
    QVERIFY(visible);

    // Another operation's dialog has no count (the search shows none).
    FakeOperation search(0, /*hold=*/true);
    bool hidden = false;
    WhenRunning(search, [&](StatusDlg* running) {
        hidden = running->DetailLabel()->isHidden();
        search.Release();
    });
    RunBackgroundTask(search.Operation(), IDS_SEARCHING);
    QVERIFY(hidden);
}

QTEST_MAIN(StatusDlgTest)
#include "StatusDlgTest.moc"
