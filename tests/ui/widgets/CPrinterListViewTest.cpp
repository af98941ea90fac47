// The device list: columns, widths in fixed proportions, keys, and the
// in-place editing rules
// (which cells edit, PIN masking, ticking, storing on every way out,
// Escape and the context menu, the order of one edit's end and the next
// edit's start, an edit still open when the page reads the list).
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>

#include "foundation/StringTable.h"
#include "ui/forms/UiStrings.h"
#include "ui/support/OpenCellEditor.h"
#include "ui/widgets/CDefinedListEdit.h"
#include "ui/widgets/CPrinterListView.h"

namespace {
// Builds a std::u16string so that the comparisons against the stored credential strings compare
// the same type.
std::u16string U16(const char16_t* text)
{
    return std::u16string(text);
}
}  // namespace

// Each test gets a fresh shown window from init, holding the list with two ticked devices and a
// second focus target.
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
    void keysOpenNoEditor();
    void spaceTogglesTheCurrentRowFromAnyCell_data();
    void spaceTogglesTheCurrentRowFromAnyCell();
    void f2EditsTheCurrentCell_data();
    void f2EditsTheCurrentCell();
    void keysMoveBetweenCells();
    void columnsKeepTheirProportionsOnResize();
    void editStoresOnEveryWayOut_data();
    void editStoresOnEveryWayOut();
    void pinCellsAreMasked_data();
    void pinCellsAreMasked();
    void editTicksButNeverUnticks();
    void editGoesOn_data();
    void editGoesOn();
    void endOfOneEditIsStoredBeforeTheNext();
    void runningEditIsStoredOnlyWhenCommitted();
    void clearDevicesDropsCredentials();
    void editorTextIsVerticallyCentred();

private:
    QPoint CellCentre(int row, int column) const;
    void DoubleClickCell(int row, int column);
    void TypeIntoEditor(const QString& text);
    // The open editor is the one visible line edit in the list. A closed editor that is only
    // waiting for deletion does not count.
    QLineEdit* Editor() const { return vx::test::OpenCellEditor(m_list); }
    bool Editing() const { return Editor() != nullptr; }
    // No line edit in the list holds the text any more.
    bool NoEditorHolds(const QString& text) const;

    // A top-level window that owns both the list and m_other, so deleting it in cleanup deletes
    // all three.
    QWidget* m_window = nullptr;
    CPrinterListView* m_list = nullptr;
    // A line edit outside the list. Moving the focus to it is how the tests leave an open editor.
    QLineEdit* m_other = nullptr;
};

void CPrinterListViewTest::init()
{
    // English, so the headings and texts compare against the English strings.
    SetUiLanguage(Language::English);
    m_window = new QWidget;
    m_window->resize(700, 300);
    m_list = new CPrinterListView(m_window);
    // A width of 660 is the one that columnsAndWidths derives the expected column widths from.
    m_list->setGeometry(0, 0, 660, 200);
    // The list sets itself up before any device is added.
    m_list->InitListView();
    m_other = new QLineEdit(m_window);
    m_other->setGeometry(0, 220, 200, 24);
    // Two rows, both ticked, as columnsAndWidths checks. Row 0 and row 1 are the rows every test
    // edits.
    m_list->AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.9"));
    m_list->AddDevice(QStringLiteral("Vx 7000"), QStringLiteral("10.0.0.10"));
    // The window is shown and made active, since focus changes and key presses need an active
    // window.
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
    // visualRect is in viewport coordinates, which is where the mouse events below are sent.
    return m_list->visualRect(m_list->model()->index(row, column)).center();
}

void CPrinterListViewTest::DoubleClickCell(int row, int column)
{
    // The double-click goes to the viewport, where the view receives its mouse input.
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
}

void CPrinterListViewTest::TypeIntoEditor(const QString& text)
{
    QLineEdit* editor = Editor();
    QVERIFY(editor != nullptr);
    // Keys are sent to the editor itself, one click per character.
    QTest::keyClicks(editor, text);
}

bool CPrinterListViewTest::NoEditorHolds(const QString& text) const
{
    // Every line edit under the list is searched, including an editor that is closed but not yet
    // deleted. A closed editor that kept the text is found too.
    for (const QLineEdit* edit : m_list->findChildren<QLineEdit*>())
        if (edit->text() == text)
            return false;
    return true;
}

void CPrinterListViewTest::columnsAndWidths()
{
    // The list's 660 pixels less 20. w is split into 43 parts: 15 for the name and 7 for each of
    // the other four (15+4*7=43). For example, w=640 gives 223 and 104.
    const int w = 660 - 20;
    const struct {
        int heading;
        int width;
    } columns[] = {
        {IDS_COLUMN_DEVICE_NAME, w * 15 / 43}, {IDS_COLUMN_IP_ADDRESS, w * 7 / 43}, {IDS_COLUMN_ADMIN_ID, w * 7 / 43},
        {IDS_COLUMN_ADMIN_PIN, w * 7 / 43},    {IDS_COLUMN_REMOTE_PIN, w * 7 / 43},
    };
    QCOMPARE(m_list->model()->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        // Headings come from the string table in the current language.
        QCOMPARE(m_list->model()->headerData(i, Qt::Horizontal).toString(), UiString(columns[i].heading));
        QCOMPARE(m_list->columnWidth(i), columns[i].width);
    }
    QCOMPARE(m_list->GetItemText(0, 0), QStringLiteral("Vx 5000"));
    QCOMPARE(m_list->GetItemText(1, 1), QStringLiteral("10.0.0.10"));
    // Rows are ticked when they are added.
    QVERIFY(m_list->GetCheck(0) && m_list->GetCheck(1));
    QVERIFY(m_list->showGrid());
    QCOMPARE(m_list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(m_list->selectionMode(), QAbstractItemView::SingleSelection);
    // Headings are no buttons: a click sorts nothing.
    QVERIFY(!m_list->horizontalHeader()->sectionsClickable());
    QVERIFY(!m_list->isSortingEnabled());
    // A click at (20, 5) falls inside the first heading. The address read afterwards shows that
    // the rows kept their order.
    QTest::mouseClick(m_list->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(m_list->GetItemText(0, 1), QStringLiteral("10.0.0.9"));
}

void CPrinterListViewTest::dividersNeitherDragNorAutoSize()
{
    QHeaderView* header = m_list->horizontalHeader();
    const int before = m_list->columnWidth(0);
    // The last pixel of section 0, where dragging or double-clicking would resize that column.
    const QPoint divider(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, divider);
    QTest::mouseMove(header->viewport(), divider + QPoint(60, 0));
    // Dragging the divider 60 pixels to the right leaves the column's width as it was.
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, divider + QPoint(60, 0));
    QCOMPARE(m_list->columnWidth(0), before);
    // A double-click on the divider, which in a resizable header would size the column to its
    // contents, changes nothing either.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider);
    QCOMPARE(m_list->columnWidth(0), before);
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
}

void CPrinterListViewTest::whichCellsOpenTheEditor_data()
{
    // Per column: whether a double-click opens an editor, and whether that editor hides what is
    // typed.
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
    // A stored value, to see what the editor opens with.
    m_list->model()->setData(m_list->model()->index(1, column), QStringLiteral("abc"));
    DoubleClickCell(1, column);
    QLineEdit* editor = Editor();
    // An editor must be open exactly for the columns marked as opening one.
    QCOMPARE(editor != nullptr, opens);
    if (!opens) {
        QVERIFY(!Editing());
        return;
    }
    // The editor is installed as the cell's index widget.
    QCOMPARE(m_list->indexWidget(m_list->model()->index(1, column)), editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->echoMode(), password ? QLineEdit::Password : QLineEdit::Normal);
    QStyleOptionFrame option;
    option.initFrom(editor);
    if (password)
        QCOMPARE(editor->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, editor), int('*'));
    // The stored value itself (never the mask), the caret at its end and
    // nothing selected.
    QCOMPARE(editor->text(), QStringLiteral("abc"));
    QVERIFY(!editor->hasSelectedText());
    // The caret stands at 3, the length of "abc".
    QCOMPARE(editor->cursorPosition(), 3);
    // The editor lies over the cell.
    const QRect cell = m_list->visualRect(m_list->model()->index(1, column));
    // Only the size is compared with the cell's rect.
    QCOMPARE(editor->geometry().size(), cell.size());
}

void CPrinterListViewTest::doubleClickBelowTheRowsDoesNothing()
{
    // The point lies 5 pixels above the viewport's bottom, below both rows, in the administrator
    // ID column's x.
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {},
                       QPoint(CellCentre(1, 2).x(), m_list->viewport()->height() - 5));
    QVERIFY(!Editing());
    // No editor widget exists at all, not just none that is visible.
    QVERIFY(m_list->findChild<CDefinedListEdit*>() == nullptr);
}

// Only a double-click or F2 edits: typing on the list, Enter or Space opens
// nothing.
void CPrinterListViewTest::keysOpenNoEditor()
{
    m_list->setFocus();
    m_list->setCurrentIndex(m_list->model()->index(0, CPrinterListView::kColumnAdminId));
    // A letter, both Enter keys and Space, all on an editable cell.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(m_list, key);
    QVERIFY(!Editing());
    // The cell stays empty, so the typed letter went nowhere.
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminId), QString());
}

void CPrinterListViewTest::spaceTogglesTheCurrentRowFromAnyCell_data()
{
    QTest::addColumn<int>("column");
    // One row per column, from 0 to the model's column count.
    for (int column = 0; column < DeviceListModel::kColumnCount; ++column)
        QTest::newRow(qPrintable(QStringLiteral("column %1").arg(column))) << column;
}

void CPrinterListViewTest::spaceTogglesTheCurrentRowFromAnyCell()
{
    QFETCH(int, column);
    m_list->setFocus();
    m_list->setCurrentIndex(m_list->model()->index(1, column));
    // Space unticks only the current row, whatever its column, and a second Space ticks it again.
    QTest::keyClick(m_list, Qt::Key_Space);
    QVERIFY(!m_list->GetCheck(1));
    QVERIFY(m_list->GetCheck(0));
    QTest::keyClick(m_list, Qt::Key_Space);
    QVERIFY(m_list->GetCheck(1));
    QVERIFY(!Editing());
}

void CPrinterListViewTest::f2EditsTheCurrentCell_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("opens");
    QTest::newRow("device name") << 0 << false;
    QTest::newRow("address") << 1 << false;
    QTest::newRow("administrator ID") << 2 << true;
    QTest::newRow("administrator PIN") << 3 << true;
    QTest::newRow("remote PIN") << 4 << true;
}

// F2 opens the editor with the stored value; Enter stores the edit and gives
// the focus back to the list, Escape does nothing.
void CPrinterListViewTest::f2EditsTheCurrentCell()
{
    QFETCH(int, column);
    QFETCH(bool, opens);
    const QModelIndex cell = m_list->model()->index(1, column);
    // The value before the test writes, for the columns that open no editor.
    const QString before = cell.data(Qt::EditRole).toString();
    m_list->model()->setData(cell, QStringLiteral("ab"));
    m_list->setFocus();
    m_list->setCurrentIndex(cell);
    QTest::keyClick(m_list, Qt::Key_F2);
    QCOMPARE(Editing(), opens);
    if (!opens) {
        // For the columns that open no editor, the cell still holds the value it had before the
        // test wrote "ab".
        QCOMPARE(cell.data(Qt::EditRole).toString(), before);
        return;
    }
    QCOMPARE(Editor()->text(), QStringLiteral("ab"));
    // The caret stands at 2, the length of "ab".
    QCOMPARE(Editor()->cursorPosition(), 2);
    TypeIntoEditor(QStringLiteral("cd"));
    // Escape leaves the editor open with its text.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QVERIFY(Editing());
    // Enter closes the editor, stores "ab" plus the typed "cd", and gives the focus back to the
    // list on the same cell.
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTRY_VERIFY(!Editing());
    QCOMPARE(cell.data(Qt::EditRole).toString(), QStringLiteral("abcd"));
    QCOMPARE(QApplication::focusWidget(), m_list);
    QCOMPARE(m_list->currentIndex(), cell);
    // The keyboard goes on from there: the next cell, F2 again.
    QTest::keyClick(m_list, Qt::Key_Left);
    // Left moves one column to the left. For the administrator ID column this is the address
    // column.
    QCOMPARE(m_list->currentIndex().column(), column - 1);
}

void CPrinterListViewTest::keysMoveBetweenCells()
{
    // 40 more rows, 42 in all, so the list scrolls and a page is fewer rows than the list holds.
    for (int i = 0; i < 40; ++i)
        m_list->AddDevice(QStringLiteral("Vx C3500"), QStringLiteral("10.1.0.%1").arg(i + 1));
    const int last = m_list->GetItemCount() - 1;
    m_list->setFocus();
    m_list->setCurrentIndex(m_list->model()->index(0, CPrinterListView::kColumnAdminId));
    const auto at = [this] { return std::pair {m_list->currentIndex().row(), m_list->currentIndex().column()}; };
    QTest::keyClick(m_list, Qt::Key_Right);
    // The current cell starts at the administrator ID. Right moves it to the administrator PIN,
    // and two Lefts then move it to the address.
    QCOMPARE(at(), std::pair(0, int(CPrinterListView::kColumnAdminPin)));
    QTest::keyClick(m_list, Qt::Key_Left);
    QTest::keyClick(m_list, Qt::Key_Left);
    QCOMPARE(at(), std::pair(0, int(CPrinterListView::kColumnAddress)));
    QTest::keyClick(m_list, Qt::Key_End);
    // End and Home change only the row and keep the column.
    QCOMPARE(at(), std::pair(last, int(CPrinterListView::kColumnAddress)));
    QTest::keyClick(m_list, Qt::Key_Home);
    QCOMPARE(at(), std::pair(0, int(CPrinterListView::kColumnAddress)));
    QTest::keyClick(m_list, Qt::Key_PageDown);
    const int page = m_list->currentIndex().row();
    // PageDown lands on a row past the first two but before the last one.
    QVERIFY2(page > 1 && page < last, qPrintable(QString::number(page)));
    QCOMPARE(m_list->currentIndex().column(), int(CPrinterListView::kColumnAddress));
    QTest::keyClick(m_list, Qt::Key_PageUp);
    QCOMPARE(at(), std::pair(0, int(CPrinterListView::kColumnAddress)));
    QVERIFY(!Editing());
}

void CPrinterListViewTest::columnsKeepTheirProportionsOnResize()
{
    // The last width, 660, is the size that init set. 900 gives w=880 and a first column of 306
    // (880*15/43=306.97).
    for (int width : {900, 500, 660}) {
        m_list->resize(width, 200);
        const int w = width - 20;
        QCOMPARE(m_list->columnWidth(0), w * 15 / 43);
        for (int column = 1; column < DeviceListModel::kColumnCount; ++column)
            QCOMPARE(m_list->columnWidth(column), w * 7 / 43);
    }
}

void CPrinterListViewTest::editStoresOnEveryWayOut_data()
{
    // The ways in which an edit can be left; each one must store the text.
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
    QLineEdit* editor = Editor();
    // Declared before the switch, so that no case jumps over its initialization and the window
    // lives until the end of the test.
    QWidget otherWindow;
    switch (way) {
    // Focus moved as a mouse click on the other control would move it.
    case 0: m_other->setFocus(Qt::MouseFocusReason); break;
    case 1:
        // Tab goes where Tab from the list goes, and opens no other cell.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_other);
        break;
    case 2:
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), m_list);
        break;
    // A single click on row 1, the device name column.
    case 3: QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, CellCentre(1, 0)); break;
    case 4:
        otherWindow.show();
        QApplication::setActiveWindow(&otherWindow);
        QVERIFY(QTest::qWaitForWindowActive(&otherWindow));
        break;
    }
    // No editor stays open (Tab does not open the next cell either).
    QTRY_VERIFY(!Editing());
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminId), QStringLiteral("admin"));
    // The text is stored in row 0's credentials, and row 1's credentials stay empty.
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"admin"));
    QCOMPARE(m_list->GetRowCredentials(1).adminId, U16(u""));
}

void CPrinterListViewTest::pinCellsAreMasked_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("cell");
    // A PIN of any length, 1 or 13 characters, shows the same eight stars, and an empty PIN shows
    // an empty cell.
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
    QTRY_VERIFY(!Editing());
    QCOMPARE(m_list->GetItemText(0, column), cell);
    const DeviceCredentials creds = m_list->GetRowCredentials(0);
    // Column 3 is read from the administrator PIN, any other from the remote PIN.
    QCOMPARE(QString::fromStdU16String(column == 3 ? creds.adminPin : creds.remotePin), pin);
    // No cell shows the PIN, and the closed editor forgets it at once.
    for (int c = 0; c < m_list->model()->columnCount(); ++c)
        QVERIFY(pin.isEmpty() || m_list->GetItemText(0, c) != pin);
    QVERIFY(pin.isEmpty() || NoEditorHolds(pin));
    // Opening the PIN again shows the stored PIN, not the cell's mask.
    DoubleClickCell(0, column);
    QVERIFY(Editor() != nullptr);
    QCOMPARE(Editor()->text(), pin);
}

void CPrinterListViewTest::editTicksButNeverUnticks()
{
    // Row 1 is unticked, so that the edit's tick can be seen.
    m_list->SetCheck(1, false);
    DoubleClickCell(1, CPrinterListView::kColumnRemotePin);
    TypeIntoEditor(QStringLiteral("42"));
    m_other->setFocus();
    QTRY_VERIFY(!Editing());
    // Storing a non-empty value ticks the row.
    QVERIFY(m_list->GetCheck(1));

    // Emptying the cell again leaves the row ticked.
    DoubleClickCell(1, CPrinterListView::kColumnRemotePin);
    QVERIFY(Editor() != nullptr);
    Editor()->clear();
    m_other->setFocus();
    QTRY_VERIFY(!Editing());
    QVERIFY(m_list->GetCheck(1));
    // The cleared cell is empty.
    QCOMPARE(m_list->GetItemText(1, CPrinterListView::kColumnRemotePin), QString());

    // An empty edit of an unticked row does not tick it.
    m_list->SetCheck(1, false);
    DoubleClickCell(1, CPrinterListView::kColumnAdminId);
    m_other->setFocus();
    QTRY_VERIFY(!Editing());
    // An edit left empty does not tick the row.
    QVERIFY(!m_list->GetCheck(1));
}

// Neither Escape nor the editor's context menu ends the edit or drops its
// text; nothing is stored until the editor is left.
void CPrinterListViewTest::editGoesOn_data()
{
    QTest::addColumn<bool>("contextMenu");
    QTest::newRow("Escape") << false;
    QTest::newRow("context menu") << true;
}

void CPrinterListViewTest::editGoesOn()
{
    QFETCH(bool, contextMenu);
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("root"));
    QLineEdit* editor = Editor();
    if (contextMenu) {
        // What the editor gets when its menu pops up.
        QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(editor, &toMenu);
    } else {
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    // Events are processed, so a queued close of the editor would already have happened.
    QCoreApplication::processEvents();
    QVERIFY(Editing());
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("root"));
    QCOMPARE(QApplication::focusWidget(), editor);
    // Nothing is stored while the editor is still open.
    QVERIFY(m_list->GetRowCredentials(0).adminId.empty());
    m_other->setFocus();
    QTRY_VERIFY(!Editing());
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"root"));
}

void CPrinterListViewTest::endOfOneEditIsStoredBeforeTheNext()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("first"));
    // The double-click on another cell comes with no event processing in
    // between: the first edit is stored by the time the second one opens.
    DoubleClickCell(1, CPrinterListView::kColumnAdminPin);
    // This check runs with no event processing after the second double-click, so the first edit
    // was stored before the second editor opened.
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminId), QStringLiteral("first"));
    QLineEdit* second = Editor();
    QVERIFY(second != nullptr);
    QCOMPARE(m_list->indexWidget(m_list->model()->index(1, CPrinterListView::kColumnAdminPin)), second);
    TypeIntoEditor(QStringLiteral("secret"));
    // Whatever the first edit left queued does not end the second.
    QCoreApplication::processEvents();
    // Posted events are flushed too, so anything the first edit's end queued has run.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Editor(), second);
    QCOMPARE(second->text(), QStringLiteral("secret"));
    m_other->setFocus();
    QTRY_VERIFY(!Editing());
    QCOMPARE(m_list->GetRowCredentials(1).adminPin, U16(u"secret"));
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"first"));
    // Row 0's administrator PIN is still empty, so the second edit's text went to row 1 only.
    QCOMPARE(m_list->GetRowCredentials(0).adminPin, U16(u""));
}

// Setup pressed by its mnemonic leaves the focus in the editor: the page
// commits the edit before it reads the list. Reading alone changes nothing.
void CPrinterListViewTest::runningEditIsStoredOnlyWhenCommitted()
{
    // Row 0 is unticked so that the commit's tick can be seen. Row 1 alone is ticked.
    m_list->SetCheck(0, false);
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    TypeIntoEditor(QStringLiteral("typed"));
    QLineEdit* editor = Editor();
    // Reading the count and the credentials with the editor open neither stores the text nor
    // closes the editor.
    QCOMPARE(m_list->GetCheckedCount(), 1);
    QVERIFY(!m_list->GetCheck(0));
    QVERIFY(m_list->GetRowCredentials(0).adminId.empty());
    QCOMPARE(Editor(), editor);
    QCOMPARE(editor->text(), QStringLiteral("typed"));

    // The commit stores, ticks and closes at once, with no event processing in between.
    m_list->CommitPendingEdit();
    QVERIFY(!Editing());
    QCOMPARE(m_list->GetCheckedCount(), 2);
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"typed"));
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminId), QStringLiteral("typed"));
    // Posted events that run after the commit leave the stored value as it is.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"typed"));
    m_list->CommitPendingEdit();  // nothing open: nothing happens
    QCOMPARE(m_list->GetRowCredentials(0).adminId, U16(u"typed"));
}

void CPrinterListViewTest::clearDevicesDropsCredentials()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminPin);
    TypeIntoEditor(QStringLiteral("1234"));
    m_other->setFocus();
    QTRY_VERIFY(!Editing());
    QCOMPARE(m_list->GetRowCredentials(0).adminPin, U16(u"1234"));
    m_list->ClearDevices();
    QCOMPARE(m_list->GetItemCount(), 0);
    // A row added again with the same name and address starts without the PIN it had before.
    m_list->AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.9"));
    QCOMPARE(m_list->GetItemText(0, CPrinterListView::kColumnAdminPin), QString());
    QVERIFY(m_list->GetRowCredentials(0).adminPin.empty());
}

void CPrinterListViewTest::editorTextIsVerticallyCentred()
{
    DoubleClickCell(0, CPrinterListView::kColumnAdminId);
    // "Ag" has letters that reach above the middle and one that reaches below it.
    TypeIntoEditor(QStringLiteral("Ag"));
    QLineEdit* editor = Editor();
    QVERIFY(editor->alignment() & Qt::AlignVCenter);
    QVERIFY(!editor->hasFrame());
    const int middle = editor->height() / 2;
    editor->repaint();  // the line edit places its text when it paints
    // The caret rectangle is in the editor's own coordinates, so its centre can be compared with
    // half the editor's height, within 2 pixels.
    const QRect cursor = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(qAbs(cursor.center().y() - middle) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(cursor.center().y()).arg(middle)));
}

// QTEST_MAIN creates the application and runs every private slot, with init before each one and
// cleanup after each one.
QTEST_MAIN(CPrinterListViewTest)
#include "CPrinterListViewTest.moc"
