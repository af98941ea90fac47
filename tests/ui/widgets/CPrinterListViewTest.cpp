// The device list: columns, fixed widths, and the in-place editing rules
// (which cells edit, PIN masking, ticking, storing on every way out,
// Escape, the order of one edit's end and the next edit's start).
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>

#include "foundation/StringTable.h"
#include "ui/templates/UiStrings.h"
#include "ui/widgets/CDefinedListEdit.h"
#include "ui/widgets/CPrinterListView.h"

namespace {
std::u16string U16(const char16_t* text)
{
    return std::u16string(text);
}
}  // namespace

class CPrinterListViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void columnsAndWidths();
    void dividersNeitherDragNorAutoSize();
    void whichCellsOpenTheEditor_data();
    void whichCellsOpenTheEditor();
    void doubleClickBelowTheRowsDoesNothing();
    void editStoresOnEveryWayOut_data();
    void editStoresOnEveryWayOut();
    void pinCellsAreMasked_data();
    void pinCellsAreMasked();
    void editTicksButNeverUnticks();
    void escapeChangesNothing();
    void endOfOneEditIsStoredBeforeTheNext();
    void readingCredentialsStoresARunningEdit();
    void clearDevicesDropsCredentials();
    void editorTextIsVerticallyCentred();

private:
    QPoint CellCentre(int row, int column) const;
    void DoubleClickCell(int row, int column);
    void TypeIntoEditor(const QString& text);

    QWidget* m_window = nullptr;
    CPrinterListView* m_list = nullptr;
    QLineEdit* m_other = nullptr;
};

void CPrinterListViewTest::init()
{
    SetUiLanguage(Language::English);
    m_window = new QWidget;
    m_window->resize(700, 300);
    m_list = new CPrinterListView(m_window);
    m_list->setGeometry(0, 0, 660, 200);
    m_list->InitListView();
    m_other = new QLineEdit(m_window);
    m_other->setGeometry(0, 220, 200, 24);
    m_list->AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.10"));
    m_list->AddDevice(QStringLiteral("Vx 7000"), QStringLiteral("10.0.0.9"));
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void CPrinterListViewTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

QPoint CPrinterListViewTest::CellCentre(int row, int column) const
{
    return m_list->visualRect(m_list->model()->index(row, column)).center();
}

void CPrinterListViewTest::DoubleClickCell(int row, int column)
{
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
}

void CPrinterListViewTest::TypeIntoEditor(const QString& text)
{
    QTest::keyClicks(m_list->Editor(), text);
}

void CPrinterListViewTest::columnsAndWidths()
{
    const int w = 660 - 20;
    const struct {
        int heading;
        int width;
    } columns[] = {
        {IDS_COLUMN_DEVICE_NAME, w * 15 / 43}, {IDS_COLUMN_IP_ADDRESS, w * 7 / 43}, {IDS_COLUMN_ADMIN_ID, w * 7 / 43},
        {IDS_COLUMN_ADMIN_PIN, w * 7 / 43},    {IDS_COLUMN_REMOTE_PIN, w * 7 / 43},
    };
    QCOMPARE(m_list->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(m_list->horizontalHeaderItem(i)->text(), UiString(columns[i].heading));
        QCOMPARE(m_list->columnWidth(i), columns[i].width);
    }
    QCOMPARE(m_list->GetItemText(0, 0), QStringLiteral("Vx 5000"));
    QCOMPARE(m_list->GetItemText(1, 1), QStringLiteral("10.0.0.9"));
    QVERIFY(m_list->GetCheck(0) && m_list->GetCheck(1));
    QVERIFY(m_list->showGrid());
    QCOMPARE(m_list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(m_list->selectionMode(), QAbstractItemView::SingleSelection);
    // Headings are no buttons: a click sorts nothing.
    QVERIFY(!m_list->horizontalHeader()->sectionsClickable());
    QVERIFY(!m_list->isSortingEnabled());
    QTest::mouseClick(m_list->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(m_list->GetItemText(0, 1), QStringLiteral("10.0.0.10"));
}

void CPrinterListViewTest::dividersNeitherDragNorAutoSize()
{
    QHeaderView* header = m_list->horizontalHeader();
    const int before = m_list->columnWidth(0);
    const QPoint divider(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, divider);
    QTest::mouseMove(header->viewport(), divider + QPoint(60, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, divider + QPoint(60, 0));
    QCOMPARE(m_list->columnWidth(0), before);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider);
    QCOMPARE(m_list->columnWidth(0), before);
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
}

void CPrinterListViewTest::whichCellsOpenTheEditor_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("password");
    QTest::newRow("device name") << 0 << false << false;
    QTest::newRow("address") << 1 << false << false;
    QTest::newRow("administrator ID") << 2 << true << false;
    QTest::newRow("administrator PIN") << 3 << true << true;
    QTest::newRow("remote PIN") << 4 << true << true;
}

void CPrinterListViewTest::whichCellsOpenTheEditor()
{
    QFETCH(int, column);
    QFETCH(bool, opens);
    QFETCH(bool, password);
    DoubleClickCell(1, column);
    QCOMPARE(m_list->Editor()->isVisible(), opens);
    if (!opens) {
        QCOMPARE(m_list->EditRow(), -1);
        return;
    }
    QCOMPARE(m_list->EditRow(), 1);
    QCOMPARE(m_list->EditColumn(), column);
    QCOMPARE(QApplication::focusWidget(), m_list->Editor());
    QCOMPARE(m_list->Editor()->echoMode(), password ? QLineEdit::Password : QLineEdit::Normal);
    QStyleOptionFrame option;
    option.initFrom(m_list->Editor());
    if (password)
        QCOMPARE(m_list->Editor()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, m_list->Editor()),
                 int('*'));
    // The editor lies over the cell.
    const QRect cell = m_list->visualRect(m_list->model()->index(1, column));
    QCOMPARE(m_list->Editor()->geometry().size(), cell.size());
}

void CPrinterListViewTest::doubleClickBelowTheRowsDoesNothing()
{
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {},
                       QPoint(CellCentre(1, 2).x(), m_list->viewport()->height() - 5));
    QVERIFY(!m_list->Editor()->isVisible());
    QCOMPARE(m_list->EditRow(), -1);
}

void CPrinterListViewTest::editStoresOnEveryWayOut_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("focus to another control") << 0;
    QTest::newRow("Tab") << 1;
    QTest::newRow("Enter") << 2;
    QTest::newRow("click on another row") << 3;
    QTest::newRow("another window") << 4;
}

void CPrinterListViewTest::editStoresOnEveryWayOut()
{
    QFETCH(int, way);
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("admin"));
    QWidget otherWindow;
    switch (way) {
    case 0: m_other->setFocus(Qt::MouseFocusReason); break;
    case 1:
        QTest::keyClick(m_list->Editor(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != m_list->Editor());
        break;
    case 2:
        QTest::keyClick(m_list->Editor(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), m_list);
        break;
    case 3: QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, CellCentre(1, 0)); break;
    case 4:
        otherWindow.show();
        QApplication::setActiveWindow(&otherWindow);
        QVERIFY(QTest::qWaitForWindowActive(&otherWindow));
        break;
    }
    // The end of the edit is a posted message: nothing is stored before it.
    QTRY_COMPARE(m_list->EditRow(), -1);
    QVERIFY(!m_list->Editor()->isVisible());
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminId), QStringLiteral("admin"));
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"admin"));
    QCOMPARE(m_list->GetRowCredentials(1).adminId, U16(u""));
    QCOMPARE(m_list->CredentialStore().count(u"10.0.0.10"), size_t(1));
}

void CPrinterListViewTest::pinCellsAreMasked_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("cell");
    QTest::newRow("short PIN") << 3 << "1"
                               << "********";
    QTest::newRow("long PIN") << 3 << "1234567890123"
                              << "********";
    QTest::newRow("remote PIN") << 4 << "9876"
                                << "********";
    QTest::newRow("empty PIN") << 3 << ""
                               << "";
}

void CPrinterListViewTest::pinCellsAreMasked()
{
    QFETCH(int, column);
    QFETCH(QString, pin);
    QFETCH(QString, cell);
    DoubleClickCell(0, column);
    TypeIntoEditor(pin);
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QCOMPARE(m_list->GetItemText(0, column), cell);
    const DeviceCredentials creds = m_list->GetRowCredentials(0);
    QCOMPARE(QString::fromStdU16String(column == 3 ? creds.adminPin : creds.remotePin), pin);
    // The PIN never reaches the list's model, and the editor forgets it.
    for (int c = 0; c < m_list->columnCount(); ++c)
        QVERIFY(pin.isEmpty() || m_list->GetItemText(0, c) != pin);
    QVERIFY(m_list->Editor()->text().isEmpty());
    // Opening the PIN again shows the stored PIN, not the cell's mask.
    DoubleClickCell(0, column);
    QCOMPARE(m_list->Editor()->text(), pin);
}

void CPrinterListViewTest::editTicksButNeverUnticks()
{
    m_list->SetCheck(1, false);
    DoubleClickCell(1, CPrinterListView::kColumnRemotePin);
    TypeIntoEditor(QStringLiteral("42"));
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QVERIFY(m_list->GetCheck(1));

    // Emptying the cell again leaves the row ticked.
    DoubleClickCell(1, CPrinterListView::kColumnRemotePin);
    m_list->Editor()->clear();
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QVERIFY(m_list->GetCheck(1));
    QCOMPARE(m_list->GetItemText(1, CPrinterListView::kColumnRemotePin), QString());

    // An empty edit of an unticked row does not tick it.
    m_list->SetCheck(1, false);
    DoubleClickCell(1, CPrinterListView::kColumnAdminId);
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QVERIFY(!m_list->GetCheck(1));
}

void CPrinterListViewTest::escapeChangesNothing()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("root"));
    QTest::keyClick(m_list->Editor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The edit goes on with its text; nothing is stored yet.
    QVERIFY(m_list->Editor()->isVisible());
    QCOMPARE(m_list->Editor()->text(), QStringLiteral("root"));
    QCOMPARE(QApplication::focusWidget(), m_list->Editor());
    QCOMPARE(m_list->EditRow(), 0);
    QVERIFY(m_list->CredentialStore().empty());
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"root"));
}

void CPrinterListViewTest::endOfOneEditIsStoredBeforeTheNext()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("first"));
    // The double-click on another cell arrives before the first edit's end
    // message has been handled (no event processing in between).
    DoubleClickCell(1, CPrinterListView::kColumnAdminPin);
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminId), QStringLiteral("first"));
    QCOMPARE(m_list->EditRow(), 1);
    QCOMPARE(m_list->EditColumn(), int(CPrinterListView::kColumnAdminPin));
    TypeIntoEditor(QStringLiteral("secret"));
    // The first edit's end message, handled now, must not end the second.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_list->Editor()->isVisible());
    QCOMPARE(m_list->EditRow(), 1);
    QCOMPARE(m_list->Editor()->text(), QStringLiteral("secret"));
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QCOMPARE(m_list->GetRowCredentials(1).adminPin, U16(u"secret"));
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"first"));
    QCOMPARE(m_list->GetRowCredentials(0).adminPin, U16(u""));
}

void CPrinterListViewTest::readingCredentialsStoresARunningEdit()
{
    m_list->SetCheck(0, false);
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("typed"));
    // Setup pressed by its mnemonic keeps the focus in the editor; what was
    // typed still counts, tick included.
    QCOMPARE(m_list->GetCheckedCount(), 2);
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"typed"));
    QVERIFY(!m_list->Editor()->isVisible());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"typed"));
}

void CPrinterListViewTest::clearDevicesDropsCredentials()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminPin);
    TypeIntoEditor(QStringLiteral("1234"));
    m_other->setFocus();
    QTRY_COMPARE(m_list->EditRow(), -1);
    QVERIFY(!m_list->CredentialStore().empty());
    m_list->ClearDevices();
    QCOMPARE(m_list->GetItemCount(), 0);
    QVERIFY(m_list->CredentialStore().empty());
    m_list->AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.10"));
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminPin), QString());
    QVERIFY(m_list->GetRowCredentials(0).adminPin.empty());
}

void CPrinterListViewTest::editorTextIsVerticallyCentred()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("Ag"));
    CDefinedListEdit* editor = m_list->Editor();
    QVERIFY(editor->alignment() & Qt::AlignVCenter);
    QVERIFY(!editor->hasFrame());
    const int middle = editor->height() / 2;
    editor->repaint();  // the line edit places its text when it paints
    const QRect cursor = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(qAbs(cursor.center().y() - middle) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(cursor.center().y()).arg(middle)));
}

QTEST_MAIN(CPrinterListViewTest)
#include "CPrinterListViewTest.moc"
