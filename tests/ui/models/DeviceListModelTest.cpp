// The rows of the device list: what each column gives per role, what may be
// set, the ticking rule of a typed credential, PIN masking, that reading
// changes nothing, the numeric order of the addresses and the row tooltip.
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include "foundation/StringTable.h"
#include "ui/forms/UiStrings.h"
#include "ui/models/DeviceListModel.h"

using Column = DeviceListModel::Column;

// Each slot starts from init's two rows on one model, a member of the test object.
class DeviceListModelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cellsPerRole_data();
    void cellsPerRole();
    void whatMayBeSet_data();
    void whatMayBeSet();
    void typedCredentialTicksButEmptyingNeverUnticks();
    void checkStateChangesAreSignalledOnce();
    void readingChangesNothing();
    void clearDropsRowsAndCredentials();
    void headings();
    void rowsFollowTheNumericAddressOrder_data();
    void rowsFollowTheNumericAddressOrder();
    void toolTipNamesTheDeviceAsPlainText();

private:
    QModelIndex Cell(int row, int column) const { return m_model.index(row, column); }

    DeviceListModel m_model;
};

void DeviceListModelTest::init()
{
    SetUiLanguage(Language::English);
    m_model.Clear();
    QCOMPARE(m_model.AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.2")), 0);
    QCOMPARE(m_model.AddDevice(QStringLiteral("Vx 7000"), QStringLiteral("10.0.0.10")), 1);
    QVERIFY(m_model.setData(Cell(0, Column::kColumnAdminId), QStringLiteral("admin")));
    QVERIFY(m_model.setData(Cell(0, Column::kColumnAdminPin), QStringLiteral("1234567890")));
}

// Row 0 has an ID and an administrator PIN, no remote PIN.
void DeviceListModelTest::cellsPerRole_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    // An invalid QVariant in expected means the cell must give no value.
    const QVariant none;
    QTest::newRow("name") << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Vx 5000"));
    // The check mark sits on the name column, and a new row starts ticked.
    QTest::newRow("name check") << 0 << int(Qt::CheckStateRole) << QVariant(Qt::Checked);
    QTest::newRow("address") << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("10.0.0.2"));
    QTest::newRow("address has no check") << 1 << int(Qt::CheckStateRole) << none;
    QTest::newRow("ID shown in clear") << 2 << int(Qt::DisplayRole) << QVariant(QStringLiteral("admin"));
    QTest::newRow("ID to edit") << 2 << int(Qt::EditRole) << QVariant(QStringLiteral("admin"));
    // The display shows the fixed mask, while EditRole gives the editor the PIN itself.
    QTest::newRow("PIN masked") << 3 << int(Qt::DisplayRole) << QVariant(QStringLiteral("********"));
    QTest::newRow("PIN to edit") << 3 << int(Qt::EditRole) << QVariant(QStringLiteral("1234567890"));
    QTest::newRow("empty remote PIN shows nothing") << 4 << int(Qt::DisplayRole) << QVariant(QString());
    QTest::newRow("no sixth column") << 5 << int(Qt::DisplayRole) << none;
}

void DeviceListModelTest::cellsPerRole()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    // A column past kColumnCount is asked through an invalid index.
    const QModelIndex cell = column < DeviceListModel::kColumnCount ? Cell(0, column) : QModelIndex();
    const QVariant value = m_model.data(cell, role);
    if (!expected.isValid()) {
        QVERIFY(!value.isValid());
        return;
    }
    // The check state is compared as a number, and every other role as text.
    if (role == Qt::CheckStateRole)
        QCOMPARE(value.toInt(), expected.toInt());
    else
        QCOMPARE(value.toString(), expected.toString());
}

void DeviceListModelTest::whatMayBeSet_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("editable");  // the flag that lets the view open an editor
    // Only the check box of the name column and the three credential texts take a value; the name
    // and address stay read-only.
    QTest::newRow("name text") << 0 << int(Qt::EditRole) << false << false;
    QTest::newRow("check box") << 0 << int(Qt::CheckStateRole) << true << false;
    QTest::newRow("address") << 1 << int(Qt::EditRole) << false << false;
    QTest::newRow("address check") << 1 << int(Qt::CheckStateRole) << false << false;
    QTest::newRow("ID") << 2 << int(Qt::EditRole) << true << true;
    QTest::newRow("ID check") << 2 << int(Qt::CheckStateRole) << false << true;
    QTest::newRow("PIN") << 3 << int(Qt::EditRole) << true << true;
    QTest::newRow("remote PIN") << 4 << int(Qt::EditRole) << true << true;
}

void DeviceListModelTest::whatMayBeSet()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(bool, accepted);
    QFETCH(bool, editable);
    QCOMPARE(bool(m_model.flags(Cell(1, column)) & Qt::ItemIsEditable), editable);
    // Only column 0 is user-checkable.
    QCOMPARE(bool(m_model.flags(Cell(1, column)) & Qt::ItemIsUserCheckable), column == 0);
    // Unchecked for the check role and "x" otherwise, both set on row 1, which is ticked and has
    // no credentials.
    const QVariant value = role == Qt::CheckStateRole ? QVariant(Qt::Unchecked) : QVariant(QStringLiteral("x"));
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    QCOMPARE(m_model.setData(Cell(1, column), value, role), accepted);
    // dataChanged is emitted exactly when setData accepts.
    QCOMPARE(changed.isEmpty(), !accepted);
    if (!accepted) {
        // A refused set leaves the name, the address and the tick as they were.
        QCOMPARE(m_model.data(Cell(1, 0)).toString(), QStringLiteral("Vx 7000"));
        QCOMPARE(m_model.Address(1), QStringLiteral("10.0.0.10"));
        QVERIFY(m_model.IsChecked(1));
    }
    // A cell that does not exist takes nothing.
    QVERIFY(!m_model.setData(QModelIndex(), value, role));
    // Row 2 does not exist: init adds two rows.
    QVERIFY(!m_model.setData(m_model.index(2, column), value, role));
}

void DeviceListModelTest::typedCredentialTicksButEmptyingNeverUnticks()
{
    // Row 1 is unticked first, so the tick a credential gives can be seen.
    QVERIFY(m_model.setData(Cell(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    // An empty value leaves an unticked row unticked.
    QVERIFY(m_model.setData(Cell(1, Column::kColumnAdminId), QString()));
    QVERIFY(!m_model.IsChecked(1));
    // A non-empty credential ticks the row.
    QVERIFY(m_model.setData(Cell(1, Column::kColumnRemotePin), QStringLiteral("42")));
    QVERIFY(m_model.IsChecked(1));
    QCOMPARE(m_model.Credentials(1).remotePin, std::u16string(u"42"));
    // Emptying the value again keeps the tick, and the cell then shows nothing rather than a mask.
    QVERIFY(m_model.setData(Cell(1, Column::kColumnRemotePin), QString()));
    QVERIFY(m_model.IsChecked(1));
    QCOMPARE(m_model.data(Cell(1, Column::kColumnRemotePin)).toString(), QString());
    // Both rows are ticked: row 0 from the start and row 1 by the typed PIN.
    QCOMPARE(m_model.CheckedCount(), 2);
}

void DeviceListModelTest::checkStateChangesAreSignalledOnce()
{
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    QVERIFY(m_model.setData(Cell(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Setting the same state again is accepted but emits nothing.
    QVERIFY(m_model.setData(Cell(1, 0), Qt::Unchecked, Qt::CheckStateRole));  // no change
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), Cell(1, 0));
    // The signal names only the check-state role.
    QCOMPARE(changed[0][2].value<QList<int>>(), QList<int> {Qt::CheckStateRole});
    QCOMPARE(m_model.CheckedCount(), 1);
    // Editing a ticked row's cell is no change of its check mark.
    changed.clear();
    // Editing row 0's ID gives one change whose roles leave out CheckStateRole.
    QVERIFY(m_model.setData(Cell(0, Column::kColumnAdminId), QStringLiteral("root")));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!changed[0][2].value<QList<int>>().contains(Qt::CheckStateRole));
}

void DeviceListModelTest::readingChangesNothing()
{
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&m_model, &QAbstractItemModel::modelReset);
    for (int pass = 0; pass < 2; ++pass) {
        // Rows -1 to rowCount include one invalid row at each end, and the two passes show that a
        // read leaves nothing for the next pass to see.
        for (int row = -1; row <= m_model.rowCount(); ++row) {
            for (int column = 0; column < DeviceListModel::kColumnCount; ++column)
                for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole})
                    m_model.data(m_model.index(row, column), role);
            m_model.Credentials(row);
            m_model.IsChecked(row);
            m_model.Address(row);
        }
        m_model.CheckedCount();
    }
    QVERIFY(changed.isEmpty() && reset.isEmpty());
    QCOMPARE(m_model.Credentials(0).adminPin, std::u16string(u"1234567890"));
    // A row past the end gives empty credentials, not a failure.
    QVERIFY(m_model.Credentials(5).adminId.empty());
    QVERIFY(!m_model.IsChecked(-1));
    // Address of row 2, one past the last, is empty.
    QCOMPARE(m_model.Address(2), QString());
}

void DeviceListModelTest::clearDropsRowsAndCredentials()
{
    // Clear empties the rows and the count of ticked rows.
    m_model.Clear();
    QCOMPARE(m_model.rowCount(), 0);
    QCOMPARE(m_model.CheckedCount(), 0);
    m_model.AddDevice(QStringLiteral("Vx 5000"), QStringLiteral("10.0.0.2"));
    const DeviceCredentials creds = m_model.Credentials(0);
    // A row added after Clear carries none of the earlier credentials, even at the same address,
    // and it is ticked.
    QVERIFY(creds.adminId.empty() && creds.adminPin.empty() && creds.remotePin.empty());
    QCOMPARE(m_model.data(Cell(0, Column::kColumnAdminPin)).toString(), QString());
    QVERIFY(m_model.IsChecked(0));
}

void DeviceListModelTest::headings()
{
    // The headings come from the string table, one per column in display order.
    const int ids[] = {IDS_COLUMN_DEVICE_NAME, IDS_COLUMN_IP_ADDRESS, IDS_COLUMN_ADMIN_ID, IDS_COLUMN_ADMIN_PIN,
                       IDS_COLUMN_REMOTE_PIN};
    QCOMPARE(m_model.columnCount(), 5);
    for (int column = 0; column < 5; ++column)
        QCOMPARE(m_model.headerData(column, Qt::Horizontal).toString(), UiString(ids[column]));
    SetUiLanguage(Language::SimplifiedChinese);
    // Headings follow the UI language when they are asked for.
    QCOMPARE(m_model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("设备名"));
    SetUiLanguage(Language::English);
}

void DeviceListModelTest::rowsFollowTheNumericAddressOrder_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("last octet") << QStringList {"10.77.1.19", "10.77.1.2", "10.77.1.100"}
                                << QStringList {"10.77.1.2", "10.77.1.19", "10.77.1.100"};
    QTest::newRow("every octet counts") << QStringList {"10.0.0.1", "9.255.255.255", "192.168.1.1", "10.0.1.0"}
                                        << QStringList {"9.255.255.255", "10.0.0.1", "10.0.1.0", "192.168.1.1"};
    QTest::newRow("texts that are no address last") << QStringList {"printer", "10.0.0.9", "10.0.0.256", "10.0.0.10"}
                                                    << QStringList {"10.0.0.9", "10.0.0.10", "10.0.0.256", "printer"};
}

void DeviceListModelTest::rowsFollowTheNumericAddressOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, shown);
    // Init's two rows are dropped so that only this row's addresses are compared.
    m_model.Clear();
    for (const QString& address : added) {
        // Checked at once, before the next add can shift the rows.
        const int row = m_model.AddDevice(QStringLiteral("Vx C3500"), address);
        QCOMPARE(m_model.Address(row), address);  // the index returned is the row's
    }
    QStringList rows;
    for (int row = 0; row < m_model.rowCount(); ++row)
        rows << m_model.data(Cell(row, Column::kColumnAddress)).toString();
    QCOMPARE(rows, shown);
}

void DeviceListModelTest::toolTipNamesTheDeviceAsPlainText()
{
    DeviceListModel::DeviceInfo device;
    device.productName = QStringLiteral("Vx C3500");
    device.address = QStringLiteral("10.0.0.1");
    // Markup in the name must come out literally in the rendered tooltip.
    device.deviceName = QStringLiteral("<b>x</b> & <img src=y>");
    device.platformVersion = 3.5;
    device.serviceVersion = 3.6;
    QCOMPARE(m_model.AddDevice(device), 0);
    const QStringList expected {"Device name: <b>x</b> & <img src=y>", "Product name: Vx C3500", "IP address: 10.0.0.1",
                                "Platform version: 3.5", "Command service version: 3.6"};
    // Every column of the row gives the same tooltip.
    for (int column = 0; column < DeviceListModel::kColumnCount; ++column) {
        const QString tip = m_model.data(Cell(0, column), Qt::ToolTipRole).toString();
        // What the tooltip shows: its rich text rendered to plain text.
        QTextDocument document;
        document.setHtml(tip);
        // Splitting on both '\n' and U+2028 accepts either kind of line break the rendering gives.
        QCOMPARE(document.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]"))), expected);
        // The raw tooltip holds the name escaped, never as a live tag.
        QVERIFY(!tip.contains(QStringLiteral("<b>x")));
    }
    // Neither a PIN nor its mask is in a tooltip; unknown versions read "-".
    const QString other = m_model.data(Cell(1, Column::kColumnAdminPin), Qt::ToolTipRole).toString();
    QVERIFY(!other.contains(QStringLiteral("1234567890")) && !other.contains(QStringLiteral("****")));
    QVERIFY(other.contains(QStringLiteral("Platform version: -")));
    SetUiLanguage(Language::SimplifiedChinese);
    QVERIFY(m_model.data(Cell(0, 0), Qt::ToolTipRole).toString().contains(QStringLiteral("设备名称：")));
    SetUiLanguage(Language::English);
}

QTEST_MAIN(DeviceListModelTest)
#include "DeviceListModelTest.moc"
