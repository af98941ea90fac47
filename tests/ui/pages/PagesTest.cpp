// The package page's checks and the device page's modes, messages, list
// refresh and PIN masking, with a fake search.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <sys/stat.h>

#include "support/DevSimProcess.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui/models/DeviceListModel.h"
#include "ui/pages/InitialPage.h"
#include "ui/pages/InstallPage.h"
#include "ui/support/FakeDeviceSearch.h"
#include "ui/support/OpenCellEditor.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/widgets/SelectAllCheckBox.h"

using vx::test::FakeDeviceSearch;

// Lets Language be a data column and a QFETCH type.
Q_DECLARE_METATYPE(Language)
using namespace DevicePageControl;

namespace {
// A control of the page by its id; fails the test when missing.
template <class T>
T* Ctl(const InstallPage* page, int id)
{
    T* control = FindControl<T>(page, id);
    // qFatal ends the whole test program, not just the current slot.
    if (control == nullptr)
        qFatal("control %d missing", id);
    return control;
}
}  // namespace

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetUiLanguage(Language::English);
        // orvanta.bin, notes.txt and folder are the paths that packagePathChecks expects to be
        // accepted.
        m_dir.Write("orvanta.bin", "package");
        m_dir.Write("notes.txt", "x");
        ::mkdir(m_dir.File("folder").c_str(), 0700);
    }
    void init()
    {
        m_session.ClearTables();
        // "previous" shows that a rejected path leaves the session's path as it was.
        m_session.PackagePath = u"previous";
        // The fake search starts with no devices, a Finished result and a run count of 0, so each
        // slot counts its own searches.
        m_search.devices.clear();
        m_search.result = SearchResult::Finished;
        m_search.runs = 0;
        MessageBox::StartRecording();
    }
    void cleanup()
    {
        // Destroys the host widget that MakeDevicePage made for the slot.
        m_host.reset();
        MessageBox::StopRecording();
        m_session.ClearTables();
    }

    void packagePathChecks_data()
    {
        const QString dir = QString::fromStdString(m_dir.Path());
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");  // empty: accepted
        // The empty path and the blank path give different messages: blanks are not treated as an
        // empty path.
        QTest::newRow("empty") << QString() << "Please select install file.";
        QTest::newRow("blanks") << "   "
                                << "File not exists.";
        QTest::newRow("missing") << dir + "/absent.bin"
                                 << "File not exists.";
        QTest::newRow("file") << dir + "/orvanta.bin" << QString();
        // No check is made on the extension, and a folder is accepted too.
        QTest::newRow("any extension") << dir + "/notes.txt" << QString();
        QTest::newRow("folder") << dir + "/folder" << QString();
        // *.b?n matches orvanta.bin, so a wildcard that matches something is accepted.
        QTest::newRow("wildcard match") << dir + "/*.b?n" << QString();
        QTest::newRow("wildcard without match") << dir + "/*.zip"
                                                << "File not exists.";
        // A wildcard in a folder part of the path finds nothing.
        QTest::newRow("wildcard in a folder") << dir + "/fold*/x"
                                              << "File not exists.";
        // Brackets are taken as plain characters, and no file is named "[o]rvanta.*".
        QTest::newRow("brackets are plain") << dir + "/[o]rvanta.*"
                                            << "File not exists.";
    }
    void packagePathChecks()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        InitialPage page(m_session);
        page.CreatePageWindow(nullptr);
        page.PathEdit()->setText(path);
        // ValidatePage returns 1 to accept and 0 to refuse.
        const int result = page.ValidatePage();
        const auto shown = MessageBox::TakeRecorded();
        if (message.isEmpty()) {
            QCOMPARE(result, 1);
            QVERIFY(shown.isEmpty());
            // On acceptance the path is stored exactly as typed, wildcards included.
            QCOMPARE(QString::fromStdU16String(m_session.PackagePath), path);
        } else {
            QCOMPARE(result, 0);
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, message);
            QCOMPARE(shown[0].icon, MessageBox::Icon::Error);
            QVERIFY(shown[0].details.isEmpty());
            QCOMPARE(m_session.PackagePath, std::u16string(u"previous"));
        }
    }

    void modesEnableTheirControls()
    {
        InstallPage* page = MakeDevicePage();
        // The list mode's controls and the IP-address mode's controls, labels included, are
        // enabled in turn.
        const QList<QWidget*> found = {Ctl<QPushButton>(page, kSearch), Ctl<CPrinterListView>(page, kDeviceList),
                                       Ctl<SelectAllCheckBox>(page, kSelectAll)};
        QList<QWidget*> typed = {Ctl<Ipv4AddressEdit>(page, kAddress), Ctl<QLineEdit>(page, kAdminId),
                                 Ctl<QLineEdit>(page, kAdminPin), Ctl<QLineEdit>(page, kRemotePin)};
        for (int id : {kAdminIdLabel, kAdminPinLabel, kRemotePinLabel})
            typed << Ctl<QLabel>(page, id);
        // false, true, false: each mode is checked on entry, and the way back is checked too.
        for (bool ipMode : {false, true, false}) {
            (ipMode ? Ctl<QRadioButton>(page, kIpAddressRadio) : Ctl<QRadioButton>(page, kFoundDevicesRadio))->click();
            QCOMPARE(Ctl<QRadioButton>(page, kIpAddressRadio)->isChecked(), ipMode);
            QCOMPARE(Ctl<QRadioButton>(page, kFoundDevicesRadio)->isChecked(), !ipMode);
            for (QWidget* w : found)
                QVERIFY2(w->isEnabled() == !ipMode, qPrintable(w->objectName()));
            for (QWidget* w : typed)
                QVERIFY2(w->isEnabled() == ipMode, qPrintable(w->objectName()));
        }
    }

    void firstSearchListsSupportedDevicesInAddressOrder()
    {
        m_search.devices = {{u"10.0.0.9"},
                            {u"10.0.0.10", u"Vx C4000", u"<i>Sales</i>"},
                            {u"10.0.0.2", u"", u"no product name"},
                            {u"10.0.0.3", u"Vx-PRO C5000", u"", false, false},
                            {u"10.0.0.4", u"Vx C3000", u"", true, false}};
        InstallPage* page = MakeDevicePage();
        // Building the page ran the first search once.
        QCOMPARE(m_search.runs.load(), 1);
        CPrinterListView* list = Ctl<CPrinterListView>(page, kDeviceList);
        QCOMPARE(list->GetItemCount(), 2);
        // Numeric order: 10.0.0.9 before 10.0.0.10.
        QCOMPARE(list->GetItemText(0, 1), QStringLiteral("10.0.0.9"));
        QCOMPARE(list->GetItemText(1, 0), QStringLiteral("Vx C4000"));
        QCOMPARE(list->GetItemText(1, 1), QStringLiteral("10.0.0.10"));
        QVERIFY(list->GetCheck(0) && list->GetCheck(1));
        // The tooltip names the device by its own name, escaped.
        const QString tip = list->model()->index(1, 0).data(Qt::ToolTipRole).toString();
        // The device's own name "<i>Sales</i>" appears HTML-escaped.
        QVERIFY2(tip.contains(QStringLiteral("Device name: &lt;i&gt;Sales&lt;/i&gt;")), qPrintable(tip));
    }

    // Every completed search (0, 1, 2) rebuilds the list: typed credentials
    // go, rows are ticked again; a search that did not start (100) leaves it.
    void searchResultsAndTheList_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("finished") << 0 << true;
        QTest::newRow("failed") << 1 << true;
        QTest::newRow("cancelled") << 2 << true;
        QTest::newRow("not started") << 100 << false;
    }
    void searchResultsAndTheList()
    {
        QFETCH(int, result);
        QFETCH(bool, rebuilt);
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}};
        InstallPage* page = MakeDevicePage();
        CPrinterListView* list = Ctl<CPrinterListView>(page, kDeviceList);
        // Row 0 is unticked before the second search, so a rebuild shows as its tick coming back.
        list->SetCheck(0, false);
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}, {u"10.0.0.3"}};
        // The int becomes a SearchResult, 100 included.
        m_search.result = static_cast<SearchResult>(result);
        Ctl<QPushButton>(page, kSearch)->click();
        // Gives the fake search's result time to reach the page.
        QTest::qWait(20);
        QCOMPARE(m_search.runs.load(), 2);
        QCOMPARE(list->GetItemCount(), rebuilt ? 3 : 2);
        QCOMPARE(list->GetCheck(0), rebuilt);
    }

    void validationMessages_data()
    {
        QTest::addColumn<bool>("ipMode");
        QTest::addColumn<QStringList>("fields");  // the address control's four fields
        QTest::addColumn<QString>("message");     // empty: accepted
        QTest::addColumn<QString>("selected");
        QTest::newRow("nothing ticked") << false << QStringList() << "Please select devices." << QString();
        QTest::newRow("blank address") << true << QStringList {"", "", "", ""} << "Please input IP address."
                                       << QString();
        QTest::newRow("broadcast refused")
            << true << QStringList {"255", "255", "255", "255"} << "Please input valid IP address." << QString();
        QTest::newRow("zero accepted") << true << QStringList {"0", "0", "0", "0"} << QString() << "0.0.0.0";
        QTest::newRow("two fields") << true << QStringList {"192", "168", "", ""} << QString() << "192.168.0.0";
        QTest::newRow("last field alone") << true << QStringList {"", "", "", "7"} << QString() << "0.0.0.7";
    }
    void validationMessages()
    {
        QFETCH(bool, ipMode);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(QString, selected);
        m_search.devices = {{u"10.0.0.1"}};
        InstallPage* page = MakeDevicePage();
        // The single row is unticked, so list mode has nothing selected.
        Ctl<CPrinterListView>(page, kDeviceList)->SetCheck(0, false);
        if (ipMode) {
            Ctl<QRadioButton>(page, kIpAddressRadio)->click();
            for (int i = 0; i < 4; ++i)
                Ctl<Ipv4AddressEdit>(page, kAddress)->Field(i)->setText(fields[i]);
        }
        // The IP-address mode's ID is set directly on the page.
        page->m_strAdminId = u"admin";
        // Validation replaces the table in both outcomes: when it accepts, only the new entry is
        // left; when it refuses, the table is empty.
        m_session.SelectionTable[*Ipv4Address::Parse("10.255.255.1")] = {};  // a stale selection
        const int result = page->ValidatePage();
        const auto shown = MessageBox::TakeRecorded();
        if (message.isEmpty()) {
            QCOMPARE(result, 1);
            QVERIFY(shown.isEmpty());
            QCOMPARE(m_session.SelectionTable.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(m_session.SelectionTable.begin()->first.ToString()), selected);
            QCOMPARE(m_session.SelectionTable.begin()->second.adminId, std::u16string(u"admin"));
        } else {
            QCOMPARE(result, 0);
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, message);
            QVERIFY(m_session.SelectionTable.empty());
        }
    }

    void tickedRowsGiveTheirOwnCredentials()
    {
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}, {u"10.0.0.3"}};
        InstallPage* page = MakeDevicePage();
        Ctl<CPrinterListView>(page, kDeviceList)->SetCheck(1, false);
        // List mode takes each row's own credentials, so this ID must not appear.
        page->m_strAdminId = u"typed";  // IP-address mode's, not used here
        QCOMPARE(page->ValidatePage(), 1);
        QCOMPARE(m_session.SelectionTable.size(), std::size_t(2));
        QVERIFY(m_session.SelectionTable.count(*Ipv4Address::Parse("10.0.0.1")) == 1);
        QVERIFY(m_session.SelectionTable.count(*Ipv4Address::Parse("10.0.0.3")) == 1);
        QVERIFY(m_session.SelectionTable[*Ipv4Address::Parse("10.0.0.1")].adminId.empty());
    }

    void pinBoxesMaskWhenLeft()
    {
        InstallPage* page = MakeDevicePage();
        Ctl<QRadioButton>(page, kIpAddressRadio)->click();
        QLineEdit* pin = Ctl<QLineEdit>(page, kAdminPin);
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QCOMPARE(Ctl<QLineEdit>(page, kRemotePin)->echoMode(), QLineEdit::Password);
        QCOMPARE(Ctl<QLineEdit>(page, kAdminId)->echoMode(), QLineEdit::Normal);

        // The synthetic focus events stand in for entering and leaving the box.
        FocusIn(pin);
        QTest::keyClicks(pin, "12345");
        FocusOut(pin);
        // Leaving the box hands the PIN to the page and replaces the text with the mask.
        QCOMPARE(page->m_strAdminPin, std::u16string(u"12345"));
        QCOMPARE(pin->text(), QStringLiteral("********"));
        QCOMPARE(pin->displayText(), QStringLiteral("********"));
        FocusIn(pin);
        // Focus back: the text is the real PIN again, shown as one asterisk per character by the
        // Password echo mode.
        QCOMPARE(pin->text(), QStringLiteral("12345"));
        QCOMPARE(pin->displayText(), QStringLiteral("*****"));
        // A box cleared and then left stays empty, with no mask, and the page's PIN empties.
        pin->clear();
        FocusOut(pin);
        QVERIFY(pin->text().isEmpty());
        QVERIFY(page->m_strAdminPin.empty());

        QLineEdit* id = Ctl<QLineEdit>(page, kAdminId);
        FocusIn(id);
        QTest::keyClicks(id, "admin");
        FocusOut(id);
        // The ID box is never masked, but it hands its text over on leaving too.
        QCOMPARE(id->text(), QStringLiteral("admin"));
        QCOMPARE(page->m_strAdminId, std::u16string(u"admin"));
    }

    // The box's own context menu takes the focus and gives it back: the PIN
    // and its selection stay, so Paste replaces the PIN.
    void pinBoxKeepsItsTextWhenItsMenuTakesTheFocus()
    {
        InstallPage* page = MakeDevicePage();
        Ctl<QRadioButton>(page, kIpAddressRadio)->click();
        for (int id : {kAdminPin, kRemotePin}) {
            QLineEdit* pin = Ctl<QLineEdit>(page, id);
            FocusIn(pin);
            QTest::keyClicks(pin, "1234");
            pin->selectAll();
            // Focus events with PopupFocusReason, as a context menu sends them, leave both the
            // text and the selection alone.
            for (QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
                QFocusEvent event(type, Qt::PopupFocusReason);
                QApplication::sendEvent(pin, &event);
                QCOMPARE(pin->text(), QStringLiteral("1234"));
                QCOMPARE(pin->selectedText(), QStringLiteral("1234"));
            }
            // insert replaces the selected "1234", so leaving the box hands over "99".
            pin->insert(QStringLiteral("99"));  // what Paste does
            FocusOut(pin);
            QCOMPARE(id == kAdminPin ? page->m_strAdminPin : page->m_strRemotePin, std::u16string(u"99"));
        }
    }

    // Alt+I and a Tab typed at once: the Tab finds the address box enabled.
    void tabRightAfterTheAddressMnemonicReachesTheAddressBox()
    {
        InstallPage* page = MakeDevicePage();
        // Keyboard mnemonics reach the page only when its window is active.
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        Ctl<CPrinterListView>(page, kDeviceList)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
        QVERIFY(Ctl<QRadioButton>(page, kIpAddressRadio)->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The Tab lands on the address control's first field, which is already enabled.
        QCOMPARE(QApplication::focusWidget(), Ctl<Ipv4AddressEdit>(page, kAddress)->Field(0));
        // And back by Alt+F: the list's mode at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QVERIFY(Ctl<QRadioButton>(page, kFoundDevicesRadio)->isChecked());
        QVERIFY(Ctl<CPrinterListView>(page, kDeviceList)->isEnabled());
    }

    void browseOffersFiltersInTheWizardsLanguage_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("English") << Language::English << QStringList {"Orvanta Files (*.bin)", "All Files (*)"};
        QTest::newRow("Chinese") << Language::SimplifiedChinese << QStringList {"Orvanta 文件 (*.bin)", "所有文件 (*)"};
    }
    void browseOffersFiltersInTheWizardsLanguage()
    {
        QFETCH(Language, language);
        QFETCH(QStringList, filters);
        SetUiLanguage(language);
        InitialPage page(m_session);
        page.CreatePageWindow(nullptr);
        page.setEnabled(true);
        page.show();
        QStringList seen;
        // The Browse click blocks in the file dialog's modal loop, so a timer polling every 20 ms
        // reads the filters and rejects the dialog.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                seen = dialog->nameFilters();
                dialog->reject();
            }
        });
        poll.start(20);
        FindControl<QPushButton>(&page, PackagePageControl::kBrowse)->click();
        // English is restored before the comparison, so a failure does not leave Chinese for later
        // slots.
        SetUiLanguage(Language::English);
        QCOMPARE(seen, filters);
        // A rejected dialog leaves the path empty.
        QVERIFY(page.PathEdit()->text().isEmpty());
    }

    // After a run the list's menu also ticks exactly the devices that
    // failed; before one it offers only the credentials entries.
    void checkOnlyTheDevicesThatFailed()
    {
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}, {u"10.0.0.3"}};
        InstallPage* page = MakeDevicePage();
        auto* list = Ctl<CPrinterListView>(page, kDeviceList);
        // Row 0 unticked: "Check only the devices that failed" must tick it again.
        list->SetCheck(0, false);
        const QStringList before {QStringLiteral("Set credentials of the checked devices..."),
                                  QStringLiteral("Import credentials...")};
        QCOMPARE(OpenListMenu(list), before);

        page->SetFailedAddresses({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3")});
        QCOMPARE(OpenListMenu(list, QStringLiteral("checkFailed")),
                 before + QStringList {QStringLiteral("Check only the devices that failed")});
        QVERIFY(list->GetCheck(0) && !list->GetCheck(1) && list->GetCheck(2));
        QCOMPARE(page->ValidatePage(), 1);
        QCOMPARE(m_session.SelectionTable.size(), std::size_t(2));
        QCOMPARE(m_session.SelectionTable.count(*Ipv4Address::Parse("10.0.0.2")), std::size_t(0));

        SetUiLanguage(Language::SimplifiedChinese);
        QCOMPARE(OpenListMenu(list),
                 (QStringList {QStringLiteral("设置已勾选设备的认证信息..."), QStringLiteral("导入认证信息..."),
                               QStringLiteral("仅勾选安装失败的设备")}));
        SetUiLanguage(Language::English);
    }

    // The bulk dialog's texts go to the ticked rows only; an empty box keeps
    // what a row has; its PIN boxes are masked.
    void bulkCredentialsGoToTheCheckedDevices()
    {
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}, {u"10.0.0.10"}};
        InstallPage* page = MakeDevicePage();
        auto* list = Ctl<CPrinterListView>(page, kDeviceList);
        DeviceListModel& rows = *list->Model();
        // Row 0's own remote PIN, which the bulk dialog's empty remote box must keep.
        rows.setData(rows.index(0, CPrinterListView::kColumnRemotePin), QStringLiteral("r-kept"));
        list->SetCheck(1, false);

        bool masked = false;
        // The menu entry opens a modal dialog; the 100 ms timer fires inside its loop to type the
        // ID and PIN, leave the remote box empty and press OK.
        QTimer::singleShot(100, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr && dialog->objectName() == QLatin1String("bulkCredentials"));
            auto* pin = dialog->findChild<QLineEdit*>(QStringLiteral("bulkAdminPin"));
            auto* remote = dialog->findChild<QLineEdit*>(QStringLiteral("bulkRemotePin"));
            masked = pin->echoMode() == QLineEdit::Password && remote->echoMode() == QLineEdit::Password &&
                dialog->findChild<QLineEdit*>(QStringLiteral("bulkAdminId"))->echoMode() == QLineEdit::Normal;
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("bulkAdminId")), "admin");
            QTest::keyClicks(pin, "1234");
            dialog->findChild<QPushButton*>(QStringLiteral("bulkOk"))->click();
        });
        OpenListMenu(list, QStringLiteral("setCredentials"));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(masked);
        for (int row : {0, 2}) {
            QCOMPARE(rows.Credentials(row).adminId, std::u16string(u"admin"));
            QCOMPARE(rows.Credentials(row).adminPin, std::u16string(u"1234"));
            QCOMPARE(list->GetItemText(row, CPrinterListView::kColumnAdminPin), QStringLiteral("********"));
        }
        // Row 0 keeps "r-kept" and row 2 keeps its empty remote PIN: the dialog's empty box
        // changes neither.
        QCOMPARE(rows.Credentials(0).remotePin, std::u16string(u"r-kept"));
        QCOMPARE(rows.Credentials(2).remotePin, std::u16string());
        // Unticked row 1 gets nothing and stays unticked.
        QCOMPARE(rows.Credentials(1).adminId, std::u16string());
        QVERIFY(!list->GetCheck(1));
        QVERIFY(MessageBox::Recorded().isEmpty());

        // No ticked row: the message, no dialog, nothing changes.
        list->SetCheck(0, false);
        list->SetCheck(2, false);
        OpenListMenu(list, QStringLiteral("setCredentials"));
        const QList<MessageBox::Shown> shown = MessageBox::TakeRecorded();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Please select devices."));
        // Called directly with nothing ticked, it shows the message again and changes no row.
        page->SetCredentialsOfCheckedDevices({u"other", u"9", u"9"});
        QCOMPARE(MessageBox::TakeRecorded().size(), 1);
        QCOMPARE(rows.Credentials(0).adminId, std::u16string(u"admin"));
    }

    void importCredentials_data()
    {
        const std::string header = "address,admin_id,admin_pin,remote_pin\n";
        QTest::addColumn<QString>("file");     // written, unless empty: a path that does not exist
        QTest::addColumn<QString>("message");  // the message box, empty for none
        QTest::addColumn<bool>("applied");     // 10.0.0.2 has the file's credentials
        // The quoted "12,34" is one field.
        QTest::newRow("good") << QString::fromStdString(header + "10.0.0.2,admin,\"12,34\",\n") << QString() << true;
        // Rows for addresses not in the list are listed in the message, and the known row is still
        // applied.
        QTest::newRow("not in the list")
            << QString::fromStdString(header + "10.0.0.2,admin,\"12,34\",\n10.0.0.77,a,b,c\n10.0.0.9,a,b,c\n")
            << QStringLiteral("2 row(s) of the file name devices that are not in the list and were not "
                              "imported:\n10.0.0.77\n10.0.0.9")
            << true;
        QTest::newRow("bad header") << QStringLiteral("ip,admin_id,admin_pin,remote_pin\n10.0.0.2,admin,secret,\n")
                                    << QStringLiteral("line 1: header must be address,admin_id,admin_pin,remote_pin")
                                    << false;
        QTest::newRow("short row") << QString::fromStdString(header + "10.0.0.2,admin,secret\n")
                                   << QStringLiteral("line 2: expected 4 fields, found 3") << false;
        // The PIN-like text sits in the address field; no message may quote it back.
        QTest::newRow("pin out of place")
            << QString::fromStdString(header + "secret,admin,x,y\n") << QStringLiteral("line 2: ") << false;
        QTest::newRow("unterminated quote")
            << QString::fromStdString(header + "10.0.0.2,admin,\"secret,\n") << QStringLiteral("line 2") << false;
        QTest::newRow("missing file") << QString() << QStringLiteral("cannot read credentials file") << false;
    }
    void importCredentials()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(bool, applied);
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}};
        InstallPage* page = MakeDevicePage();
        auto* list = Ctl<CPrinterListView>(page, kDeviceList);
        list->SetCheck(1, false);
        // An empty file column gives a path to absent.csv, which is never written.
        const std::string path =
            file.isEmpty() ? m_dir.File("absent.csv") : m_dir.Write("creds.csv", file.toStdString());

        QCOMPARE(page->ImportCredentials(QString::fromStdString(path)), applied);
        const QList<MessageBox::Shown> shown = MessageBox::TakeRecorded();
        QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QVERIFY2(shown[0].text.contains(message), qPrintable(shown[0].text));
            // No message may contain the secret from the file.
            QVERIFY2(!shown[0].text.contains(QStringLiteral("secret")), qPrintable(shown[0].text));
            if (!applied)
                QVERIFY(shown[0].text.startsWith(QStringLiteral("The credentials were not imported.\n")));
        }
        const DeviceCredentials creds = list->GetRowCredentials(1);
        QCOMPARE(creds.adminId, applied ? std::u16string(u"admin") : std::u16string());
        QCOMPARE(creds.adminPin, applied ? std::u16string(u"12,34") : std::u16string());
        // A credential ticks its row, as typing does; the other row is untouched.
        QCOMPARE(list->GetCheck(1), applied);
        QCOMPARE(list->GetRowCredentials(0).adminId, std::u16string());
    }

    // Imported credentials last until the next search, which drops them
    // like typed ones.
    void aNewSearchDropsImportedCredentials()
    {
        m_search.devices = {{u"10.0.0.1"}};
        InstallPage* page = MakeDevicePage();
        QVERIFY(page->ImportCredentials(QString::fromStdString(
            m_dir.Write("creds.csv", "address,admin_id,admin_pin,remote_pin\n10.0.0.1,admin,1234,\n"))));
        auto* list = Ctl<CPrinterListView>(page, kDeviceList);
        QCOMPARE(list->GetRowCredentials(0).adminPin, std::u16string(u"1234"));
        Ctl<QPushButton>(page, kSearch)->click();
        // The second search has run and the list is rebuilt; the short wait lets the rebuild
        // finish.
        QTRY_COMPARE(m_search.runs.load(), 2);
        QTRY_COMPARE(list->GetItemCount(), 1);
        QTest::qWait(50);
        QCOMPARE(list->GetRowCredentials(0).adminPin, std::u16string());
    }

    // Setup takes the PINs themselves, never the mask: whether the box was
    // left before (it shows "********") or still has the focus.
    void setupTakesThePinsNotTheMask()
    {
        InstallPage* page = MakeDevicePage();
        // A second box in the host, to take the focus away from the PIN boxes.
        auto* elsewhere = new QLineEdit(m_host.get());
        elsewhere->show();
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        Ctl<QRadioButton>(page, kIpAddressRadio)->click();
        Ctl<Ipv4AddressEdit>(page, kAddress)->SetAddress(0x0A000001u);
        for (auto [box, text] : {std::pair {Ctl<QLineEdit>(page, kAdminId), "admin"},
                                 {Ctl<QLineEdit>(page, kAdminPin), "1234"},
                                 {Ctl<QLineEdit>(page, kRemotePin), "5678"}}) {
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            QTest::keyClicks(box, text);
        }
        // First pass: the remote box has been left and shows the mask. Second pass: it has the
        // focus and shows "5678". Both must give the real PINs.
        for (bool leftBefore : {true, false}) {
            if (leftBefore) {
                elsewhere->setFocus();
                QTRY_VERIFY(elsewhere->hasFocus());
                QCOMPARE(Ctl<QLineEdit>(page, kRemotePin)->text(), QStringLiteral("********"));
            } else {
                Ctl<QLineEdit>(page, kRemotePin)->setFocus();
                QTRY_VERIFY(Ctl<QLineEdit>(page, kRemotePin)->hasFocus());
                QCOMPARE(Ctl<QLineEdit>(page, kRemotePin)->text(), QStringLiteral("5678"));
            }
            QCOMPARE(page->ValidatePage(), 1);
            const DeviceCredentials& creds = m_session.SelectionTable[*Ipv4Address::Parse("10.0.0.1")];
            QCOMPARE(creds.adminId, std::u16string(u"admin"));
            QCOMPARE(creds.adminPin, std::u16string(u"1234"));
            QCOMPARE(creds.remotePin, std::u16string(u"5678"));
        }
    }

    // Setup pressed by its mnemonic while a cell of the list is still being
    // edited: what was typed counts, and the row it ticks is taken.
    void setupTakesARunningCellEdit()
    {
        m_search.devices = {{u"10.0.0.1"}, {u"10.0.0.2"}};
        InstallPage* page = MakeDevicePage();
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        auto* list = Ctl<CPrinterListView>(page, kDeviceList);
        // Row 1 unticked: the PIN typed into its cell ticks it, so two rows are taken.
        list->SetCheck(1, false);
        const QRect cell = list->visualRect(list->model()->index(1, CPrinterListView::kColumnAdminPin));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY(vx::test::OpenCellEditor(list) != nullptr);
        QTest::keyClicks(vx::test::OpenCellEditor(list), "4321");
        // Validated while the cell editor is still open, with "4321" not yet committed.
        QCOMPARE(page->ValidatePage(), 1);
        QCOMPARE(m_session.SelectionTable.size(), std::size_t(2));
        QCOMPARE(m_session.SelectionTable[*Ipv4Address::Parse("10.0.0.2")].adminPin, std::u16string(u"4321"));
        // The edit has ended and the cell shows the mask.
        QCOMPARE(list->GetItemText(1, CPrinterListView::kColumnAdminPin), QStringLiteral("********"));
    }

private:
    InstallPage* MakeDevicePage()
    {
        // Each call makes a fresh host of fixed size, so the list's cells have room for the
        // clicks.
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 420);
        auto* page = new InstallPage(m_session, m_search);
        page->CreatePageWindow(m_host.get());
        page->setGeometry(0, 0, 780, 400);
        page->setEnabled(true);
        page->show();
        m_host->show();
        // The QTRY macros return on failure and so need a void function; the lambdas supply one.
        // The wait is for the search that building the page starts, and then for the page to be
        // ready.
        const int runs = m_search.runs.load();
        [&] { QTRY_COMPARE(m_search.runs.load(), runs + 1); }();
        [&] { QTRY_VERIFY(page->m_bPageReady != 0); }();
        QTest::qWait(20);
        return page;
    }
    // Opens the list's context menu; returns its entries (none when no menu
    // opened) and triggers the first when asked.
    QStringList OpenListMenu(CPrinterListView* list, const QString& trigger = QString())
    {
        QStringList seen;
        // The timer fires while the menu is open, reads its entries and closes it.
        QTimer::singleShot(50, this, [&] {
            QAction* chosen = nullptr;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    // Separators are left out of the returned texts.
                    if (!action->isSeparator())
                        seen << action->text();
                    if (action->objectName() == trigger)
                        chosen = action;
                }
                // Triggered once the menu has closed, as a chosen entry is.
                menu->close();
                if (chosen != nullptr)
                    chosen->trigger();
            }
        });
        // Emitting the signal opens the menu just as a right-click would; the point (5, 5) is the
        // requested spot.
        emit list->customContextMenuRequested(QPoint(5, 5));
        // Long enough for the 50 ms timer, the close and the triggered action to run.
        QTest::qWait(100);
        return seen;
    }
    static void FocusIn(QLineEdit* box)
    {
        // Delivered straight to the box, so the box reacts as if tabbed into without the
        // application's focus really moving.
        QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box, &event);
    }
    static void FocusOut(QLineEdit* box)
    {
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &event);
    }

    vx::test::TempDir m_dir;
    InstallerSession m_session;
    FakeDeviceSearch m_search;
    std::unique_ptr<QWidget> m_host;
};

QTEST_MAIN(PagesTest)
#include "PagesTest.moc"
