// The progress dialog: an immediate result, Cancel disabling itself, Escape,
// close and Enter ignored while the operation runs, the result passed
// through exactly, 100 when the runner thread cannot start, and the
// listener's posted messages handled after the dialog has gone.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/StringTable.h"
#include "jobs/BackgroundRunner.h"
#include "ui/WindowMessage.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/templates/DialogTemplate.h"
#include "ui/templates/TemplateBuilder.h"
#include "ui/templates/UiStrings.h"

namespace {

// The progress dialog on show, or null.
StatusDlg* ShownStatusDlg()
{
    auto* dialog = qobject_cast<StatusDlg*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// The dialog's controls, as its template names them.
QPushButton* CancelButton(const StatusDlg* dialog)
{
    return TemplateBuilder::Control<QPushButton>(dialog, StatusControl::kCancel);
}
QLabel* TextLabel(const StatusDlg* dialog)
{
    return TemplateBuilder::Control<QLabel>(dialog, StatusControl::kText);
}
QLabel* DetailLabel(const StatusDlg* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("detail"), Qt::FindDirectChildrenOnly);
}

// A listener whose operation can be held until the test releases it.
class FakeListener : public CBackgroundTaskListener {
public:
    explicit FakeListener(int result, bool hold = false) : m_result(result), m_hold(hold) {}

    int OnTaskExecute(int taskId) override
    {
        m_executeThread = std::this_thread::get_id();
        m_executedId.store(taskId);
        m_started.store(true);
        if (m_beforeReturn)
            m_beforeReturn();
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return !m_hold; });
        return m_result;
    }
    void OnTaskCancel(int taskId) override
    {
        m_cancelThread = std::this_thread::get_id();
        m_cancels.push_back(taskId);
    }
    void OnTaskCompleted(int taskId, int result) override
    {
        m_completions.push_back({taskId, result});
        m_dialogVisibleAtCompletion = ShownStatusDlg() != nullptr;
        if (m_postTo != nullptr)
            WindowMessage::Post(m_postTo, WM_TASK_COMPLETED, quintptr(taskId), result);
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
    std::atomic<int> m_executedId {-1};
    std::thread::id m_executeThread;  // read after the run
    std::thread::id m_cancelThread;
    std::vector<int> m_cancels;
    std::vector<std::pair<int, int>> m_completions;
    bool m_dialogVisibleAtCompletion = true;
    QObject* m_postTo = nullptr;
    std::function<void()> m_beforeReturn;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_hold;
};

// Counts the WM_TASK_COMPLETED messages that reach it.
class Receiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (const WindowMessage* message = WindowMessage::As(event, WM_TASK_COMPLETED)) {
            m_results.push_back(int(message->LParam()));
            return true;
        }
        return QObject::event(event);
    }
    std::vector<int> m_results;
};

// Calls action once, from inside the dialog's modal loop, when the dialog
// is on show and the operation has started.
void WhenRunning(FakeListener& listener, std::function<void(StatusDlg*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &listener, action] {
        StatusDlg* dialog = ShownStatusDlg();
        if (dialog == nullptr || !listener.m_started.load())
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
    void reports100WhenTheThreadCannotStart();
    void postedMessagesComeAfterTheDialog();
    void eachRunHasADialogOfItsOwn();
    void detailLineCountsOnTheDialog();
};

void StatusDlgTest::init()
{
    SetUiLanguage(Language::English);
}

void StatusDlgTest::cleanup()
{
    BackgroundRunner::SetThreadStarterForTesting({});
}

void StatusDlgTest::immediateResultPassedThroughExactly_data()
{
    QTest::addColumn<int>("taskId");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("textId");
    QTest::newRow("search finished") << 0 << 0 << int(IDS_SEARCHING);
    QTest::newRow("search cancelled") << 0 << 2 << int(IDS_SEARCHING);
    QTest::newRow("job all succeeded") << 1 << 2 << int(IDS_SETTING_UP);
    QTest::newRow("job some failed") << 1 << 1 << int(IDS_SETTING_UP);
    QTest::newRow("negative") << 1 << -7 << int(IDS_SETTING_UP);
}

void StatusDlgTest::immediateResultPassedThroughExactly()
{
    QFETCH(int, taskId);
    QFETCH(int, result);
    QFETCH(int, textId);
    FakeListener listener(result);
    QString shownText;
    listener.m_beforeReturn = [] {};
    StatusDlg owned;
    const int code = owned.RunModal(&listener, textId, taskId);
    QCOMPARE(code, int(QDialog::Accepted));
    QCOMPARE(listener.m_executedId.load(), taskId);
    QVERIFY(listener.m_executeThread != std::this_thread::get_id());
    QCOMPARE(listener.m_completions.size(), size_t(1));
    QCOMPARE(listener.m_completions[0], std::make_pair(taskId, result));
    StatusDlg* dialog = &owned;
    QVERIFY(!dialog->isVisible());
    QVERIFY(!listener.m_dialogVisibleAtCompletion);
    QCOMPARE(TextLabel(dialog)->text(), UiString(textId));
    QVERIFY(CancelButton(dialog)->isEnabled());
    QVERIFY(listener.m_cancels.empty());
}

void StatusDlgTest::cancelDisablesItselfAndKeysAreIgnored()
{
    FakeListener listener(2, /*hold=*/true);
    bool checked = false;
    WhenRunning(listener, [&](StatusDlg* dialog) {
        // Escape, the close request and Enter do nothing while it runs.
        PressKey(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->close();
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        PressKey(CancelButton(dialog), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(listener.m_cancels.empty());
        QVERIFY(!CancelButton(dialog)->autoDefault());

        // Cancel greys itself, asks the operation to stop, and the dialog
        // stays until the operation has returned.
        QTest::mouseClick(CancelButton(dialog), Qt::LeftButton);
        QVERIFY(!CancelButton(dialog)->isEnabled());
        QCOMPARE(listener.m_cancels, std::vector<int> {1});
        QCOMPARE(listener.m_cancelThread, std::this_thread::get_id());
        QTest::mouseClick(CancelButton(dialog), Qt::LeftButton);
        QCOMPARE(listener.m_cancels.size(), size_t(1));
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QVERIFY(listener.m_completions.empty());
        checked = true;
        listener.Release();
    });
    RunBackgroundTask(&listener, IDS_SETTING_UP, 1);
    QVERIFY(checked);
    QCOMPARE(listener.m_completions, (std::vector<std::pair<int, int>> {{1, 2}}));
    QCOMPARE(ShownStatusDlg(), nullptr);
}

void StatusDlgTest::reports100WhenTheThreadCannotStart()
{
    std::atomic<int> attempts {0};
    BackgroundRunner::SetThreadStarterForTesting([&attempts](std::function<void()>, std::thread&) {
        ++attempts;
        return false;
    });
    FakeListener listener(2);
    // If the dialog stayed up the test would hang here; fail it instead.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (StatusDlg* dialog = ShownStatusDlg())
            dialog->done(QDialog::Rejected);
    });
    guard.start(5000);
    const int code = RunBackgroundTask(&listener, IDS_SETTING_UP, 1);
    QCOMPARE(code, int(QDialog::Accepted));
    QCOMPARE(attempts.load(), 1);
    QVERIFY(!listener.m_started.load());
    QCOMPARE(listener.m_completions, (std::vector<std::pair<int, int>> {{1, 100}}));
    QCOMPARE(ShownStatusDlg(), nullptr);
}

void StatusDlgTest::postedMessagesComeAfterTheDialog()
{
    // The device page's order: RunBackgroundTask returns first, then the
    // message its OnTaskCompleted posted is handled.
    Receiver receiver;
    FakeListener listener(0);
    listener.m_postTo = &receiver;
    RunBackgroundTask(&listener, IDS_SEARCHING, 0);
    QVERIFY(receiver.m_results.empty());
    QCoreApplication::sendPostedEvents(&receiver);
    QCOMPARE(receiver.m_results, std::vector<int> {0});
}

void StatusDlgTest::eachRunHasADialogOfItsOwn()
{
    // No dialog outlives its run, so none is left for the next to replace.
    QWidget owner;
    for (int result : {1, 2}) {
        FakeListener listener(result);
        RunBackgroundTask(&listener, IDS_SETTING_UP, 1, &owner);
        QCOMPARE(listener.m_completions, (std::vector<std::pair<int, int>> {{1, result}}));
        QVERIFY(owner.findChildren<StatusDlg*>().isEmpty());
    }
}

void StatusDlgTest::detailLineCountsOnTheDialog()
{
    StatusDlg dialog;
    FakeListener listener(2, /*hold=*/true);
    // From the runner thread, queued to the dialog as the wizard does.
    listener.m_beforeReturn = [&dialog] {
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
    WhenRunning(listener, [&](StatusDlg* running) {
        QTRY_COMPARE(running->DetailLabel()->text(), QStringLiteral("3 / 12"));
        visible = running->DetailLabel()->isVisible();
        shown = running->DetailText();
        listener.Release();
    });
    dialog.RunModal(&listener, IDS_SETTING_UP, 1);
    QCOMPARE(first, QStringLiteral("0 / 12"));
    QCOMPARE(shown, QStringLiteral("3 / 12"));
    QVERIFY(visible);

    // Another operation's dialog has no count (the search shows none).
    FakeListener search(0, /*hold=*/true);
    bool hidden = false;
    WhenRunning(search, [&](StatusDlg* running) {
        hidden = running->DetailLabel()->isHidden();
        search.Release();
    });
    RunBackgroundTask(&search, IDS_SEARCHING, 0);
    QVERIFY(hidden);
}

QTEST_MAIN(StatusDlgTest)
#include "StatusDlgTest.moc"
