// The IPv4 address control: get-address with blank fields, typing across
// fields, the 255 limit, and one tab stop.
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/widgets/Ipv4AddressEdit.h"

// Each test gets a fresh window holding a line edit, the address control and a second line edit in
// a column, so that focus can be watched as it enters and leaves the control on either side.
class Ipv4AddressEditTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void getAddressReadsBlankFieldsAsZero_data();
    void getAddressReadsBlankFieldsAsZero();
    void typing_data();
    void typing();
    void oneTabStop();
    void setAndClear();

private:
    // Set by init and deleted with m_window in cleanup; the other three widgets are children of
    // the window and go with it.
    QWidget* m_window = nullptr;
    QLineEdit* m_before = nullptr;
    Ipv4AddressEdit* m_address = nullptr;
    QLineEdit* m_after = nullptr;
};

void Ipv4AddressEditTest::init()
{
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_before = new QLineEdit(m_window);
    m_address = new Ipv4AddressEdit(m_window);
    // Gives the control a size of its own before the window is shown, so its fields are laid out
    // where keys and focus can reach them.
    m_address->setMinimumSize(160, 24);
    m_after = new QLineEdit(m_window);
    layout->addWidget(m_before);
    layout->addWidget(m_address);
    layout->addWidget(m_after);
    m_window->show();
    // The key tests send keys to QApplication::focusWidget() and check focus moves, and focus only
    // takes effect in the active window, so the test waits for it.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void Ipv4AddressEditTest::cleanup()
{
    // Deleting the window deletes its child widgets too; the member pointers to them are
    // overwritten by the next init.
    delete m_window;
    m_window = nullptr;
}

void Ipv4AddressEditTest::getAddressReadsBlankFieldsAsZero_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("filled");
    QTest::addColumn<uint>("address");
    QTest::newRow("blank") << QStringList {"", "", "", ""} << 0 << 0u;
    // Blank fields read as 0: 192 is 0xC0 in the top byte and 168 is 0xA8 in the next, giving
    // 0xC0A80000; the count is 2 because two fields hold text.
    QTest::newRow("first two") << QStringList {"192", "168", "", ""} << 2 << 0xC0A80000u;
    // The count is of fields with text, not a position: only the last field is filled, so the
    // count is 1 and the value is 7.
    QTest::newRow("last only") << QStringList {"", "", "", "7"} << 1 << 7u;
    QTest::newRow("zeros") << QStringList {"0", "0", "0", "0"} << 4 << 0u;
    QTest::newRow("broadcast") << QStringList {"255", "255", "255", "255"} << 4 << 0xFFFFFFFFu;
    // The first field is the high byte: 10 << 24 | 9 = 0x0A000009.
    QTest::newRow("order") << QStringList {"10", "0", "0", "9"} << 4 << 0x0A000009u;
}

void Ipv4AddressEditTest::getAddressReadsBlankFieldsAsZero()
{
    QFETCH(QStringList, fields);
    QFETCH(int, filled);
    QFETCH(uint, address);
    for (int i = 0; i < 4; ++i)
        m_address->Field(i)->setText(fields[i]);
    // A nonzero starting value, so the blank row proves that GetAddress writes 0 rather than
    // leaving the value as it was.
    uint32_t value = 0xDEADBEEF;
    QCOMPARE(m_address->GetAddress(value), filled);
    QCOMPARE(value, address);
    // The array overload must agree with the integer one: element 0 is the high byte and element 3
    // the low byte.
    std::array<int, 4> values {};
    QCOMPARE(m_address->GetAddress(values), filled);
    QCOMPARE(values[0], int(address >> 24));
    QCOMPARE(values[3], int(address & 0xFF));
    QCOMPARE(m_address->IsBlank(), filled == 0);
}

void Ipv4AddressEditTest::typing_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("dots move on") << "10.1.2.3" << QStringList {"10", "1", "2", "3"};
    // After a third digit the next key goes to the next field, and leading zeros are kept as typed
    // ("001", "020").
    QTest::newRow("third digit moves on") << "192168001020" << QStringList {"192", "168", "001", "020"};
    QTest::newRow("dot after three digits") << "192.168.0.1" << QStringList {"192", "168", "0", "1"};
    // "300" becomes 255 and its third digit moves focus on, the '.' in the now blank second field
    // is ignored, and "999" becomes 255 there.
    QTest::newRow("above 255") << "300.999" << QStringList {"255", "255", "", ""};
    QTest::newRow("dot in blank field stays") << "..5" << QStringList {"5", "", "", ""};
    QTest::newRow("letters refused") << "1a2" << QStringList {"12", "", "", ""};
    // The fourth field has no field after it, so its '.' is ignored and the '5' joins the '4'
    // there.
    QTest::newRow("no fifth field") << "1.2.3.4.5" << QStringList {"1", "2", "3", "45"};
}

void Ipv4AddressEditTest::typing()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, fields);
    m_address->Field(0)->setFocus();
    // Each key goes to whatever widget has focus at that moment, so the control's own focus moves
    // decide which field receives it.
    for (QChar c : keys)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_address->Field(i)->text(), fields[i]);
}

void Ipv4AddressEditTest::oneTabStop()
{
    m_before->setFocus();
    QTest::keyClick(m_before, Qt::Key_Tab);
    // Tab into the control lands on the first field; a second Tab leaves the control instead of
    // going to the next field, so the four fields form one tab stop.
    QCOMPARE(QApplication::focusWidget(), m_address->Field(0));
    QTest::keyClick(m_address->Field(0), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_after);

    // From any field, Tab leaves forwards and Shift+Tab backwards.
    m_address->Field(2)->setFocus();
    QTest::keyClick(m_address->Field(2), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_after);
    m_address->Field(2)->setFocus();
    QTest::keyClick(m_address->Field(2), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), m_before);
    m_after->setFocus();
    QTest::keyClick(m_after, Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Tab back into the control also lands on the first field, not on the last.
    QCOMPARE(QApplication::focusWidget(), m_address->Field(0));

    // Backspace at the start of a field goes back into the field before.
    m_address->Field(1)->setFocus();
    // "12" fills field 1 and two Backspaces empty it; the third, with the cursor at the start,
    // must move focus to field 0.
    QTest::keyClicks(m_address->Field(1), "12");
    QTest::keyClick(m_address->Field(1), Qt::Key_Backspace);
    QTest::keyClick(m_address->Field(1), Qt::Key_Backspace);
    QTest::keyClick(m_address->Field(1), Qt::Key_Backspace);
    QCOMPARE(QApplication::focusWidget(), m_address->Field(0));
}

void Ipv4AddressEditTest::setAndClear()
{
    // The low byte 0x0A fills the last field as "10".
    m_address->SetAddress(0xC0A8010Au);
    uint32_t value = 0;
    QCOMPARE(m_address->GetAddress(value), 4);
    QCOMPARE(value, 0xC0A8010Au);
    QCOMPARE(m_address->Field(3)->text(), QStringLiteral("10"));
    m_address->ClearAddress();
    QVERIFY(m_address->IsBlank());
    // After ClearAddress no field has text, so GetAddress counts 0 fields.
    QCOMPARE(m_address->GetAddress(value), 0);
}

// QTEST_MAIN supplies main: it creates the application and runs the slots of this class.
QTEST_MAIN(Ipv4AddressEditTest)
#include "Ipv4AddressEditTest.moc"
