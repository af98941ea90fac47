// The select-all box over the device list's rows: its three states follow
// the ticked rows, a click ticks or unticks every row and never changes the
// state by itself, and m_bUpdatingChecks keeps row changes from recomputing
// it.
#include <QtTest>

#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/SelectAllCheckBox.h"

class SelectAllCheckBoxTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void followsTickedRows_data();
    void followsTickedRows();
    void clickTicksOrUnticksAll_data();
    void clickTicksOrUnticksAll();
    void clickOnEmptyListOnlyToggles();
    void updatingChecksFreezesTheBox();

private:
    void AddRows(int count);
    int Ticked();

    QWidget* m_window = nullptr;
    CPrinterListView* m_list = nullptr;
    SelectAllCheckBox* m_box = nullptr;
};

void SelectAllCheckBoxTest::init()
{
    m_window = new QWidget;
    m_list = new CPrinterListView(m_window);
    m_list->setGeometry(0, 0, 600, 200);
    m_list->InitListView();
    m_box = new SelectAllCheckBox(m_window);
    m_box->setGeometry(0, 210, 200, 20);
    m_box->SetModel(m_list->Model());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void SelectAllCheckBoxTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void SelectAllCheckBoxTest::AddRows(int count)
{
    for (int i = 0; i < count; ++i)
        m_list->AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.%1").arg(i + 1));
}

int SelectAllCheckBoxTest::Ticked()
{
    return m_list->GetCheckedCount();
}

void SelectAllCheckBoxTest::followsTickedRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("untick");
    QTest::addColumn<int>("state");
    QTest::newRow("all ticked") << 3 << QList<int> {} << int(Qt::Checked);
    QTest::newRow("two of three") << 3 << QList<int> {1} << int(Qt::PartiallyChecked);
    QTest::newRow("none ticked") << 2 << QList<int> {0, 1} << int(Qt::Unchecked);
}

void SelectAllCheckBoxTest::followsTickedRows()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, untick);
    QFETCH(int, state);
    // Added rows come ticked, and each tick recomputes the box.
    AddRows(rows);
    QCOMPARE(m_box->checkState(), Qt::Checked);
    for (int row : untick)
        m_list->SetCheck(row, false);
    QCOMPARE(int(m_box->checkState()), state);
    m_box->UpdateSelectAllBox();
    QCOMPARE(int(m_box->checkState()), state);
}

void SelectAllCheckBoxTest::clickTicksOrUnticksAll_data()
{
    QTest::addColumn<QList<int>>("untick");
    QTest::addColumn<int>("afterFirst");
    QTest::addColumn<int>("tickedAfterFirst");
    // Indeterminate -> checked (never Qt's own next state), checked ->
    // unchecked, unchecked -> checked.
    QTest::newRow("indeterminate") << QList<int> {0} << int(Qt::Checked) << 3;
    QTest::newRow("checked") << QList<int> {} << int(Qt::Unchecked) << 0;
    QTest::newRow("unchecked") << QList<int> {0, 1, 2} << int(Qt::Checked) << 3;
}

void SelectAllCheckBoxTest::clickTicksOrUnticksAll()
{
    QFETCH(QList<int>, untick);
    QFETCH(int, afterFirst);
    QFETCH(int, tickedAfterFirst);
    AddRows(3);
    for (int row : untick)
        m_list->SetCheck(row, false);
    QTest::mouseClick(m_box, Qt::LeftButton, {}, QPoint(5, m_box->height() / 2));
    QCOMPARE(int(m_box->checkState()), afterFirst);
    QCOMPARE(Ticked(), tickedAfterFirst);
    QVERIFY(!m_box->IsUpdatingChecks());
    // The next click turns it round.
    QTest::mouseClick(m_box, Qt::LeftButton, {}, QPoint(5, m_box->height() / 2));
    QCOMPARE(m_box->checkState(), afterFirst == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    QCOMPARE(Ticked(), tickedAfterFirst == 3 ? 0 : 3);
}

void SelectAllCheckBoxTest::clickOnEmptyListOnlyToggles()
{
    AddRows(2);
    QCOMPARE(m_box->checkState(), Qt::Checked);
    // Deleting rows is no check change: the box keeps its state.
    m_list->ClearDevices();
    QCOMPARE(m_box->checkState(), Qt::Checked);
    const Qt::CheckState expected[] = {Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (Qt::CheckState state : expected) {
        QTest::mouseClick(m_box, Qt::LeftButton, {}, QPoint(5, m_box->height() / 2));
        QCOMPARE(m_box->checkState(), state);
        QCOMPARE(m_list->GetItemCount(), 0);
    }
    // The keyboard takes the same path.
    m_box->setFocus();
    QTest::keyClick(m_box, Qt::Key_Space);
    QCOMPARE(m_box->checkState(), Qt::Checked);
}

void SelectAllCheckBoxTest::updatingChecksFreezesTheBox()
{
    AddRows(3);
    m_box->SetUpdatingChecks(true);
    m_list->SetCheck(0, false);
    m_list->SetCheck(1, false);
    QCOMPARE(m_box->checkState(), Qt::Checked);  // not recomputed
    m_box->UpdateSelectAllBox();                 // an explicit update still works
    QCOMPARE(m_box->checkState(), Qt::PartiallyChecked);
    m_box->SetUpdatingChecks(false);
    m_list->SetCheck(2, false);
    QCOMPARE(m_box->checkState(), Qt::Unchecked);
    // A change of a ticked row's cell is no check change.
    m_list->SetCheck(0, true);
    QCOMPARE(m_box->checkState(), Qt::PartiallyChecked);
    m_box->setCheckState(Qt::Checked);
    QVERIFY(
        m_list->model()->setData(m_list->model()->index(0, CPrinterListView::kColumnAdminId), QStringLiteral("id")));
    QCOMPARE(m_box->checkState(), Qt::Checked);
    // A credential typed into an unticked row ticks it: the box follows.
    QVERIFY(
        m_list->model()->setData(m_list->model()->index(1, CPrinterListView::kColumnRemotePin), QStringLiteral("42")));
    QCOMPARE(m_box->checkState(), Qt::PartiallyChecked);
}

QTEST_MAIN(SelectAllCheckBoxTest)
#include "SelectAllCheckBoxTest.moc"
