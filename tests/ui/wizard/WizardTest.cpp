// The wizard frame's states: Next and Back, the tables cleared on leaving the
// package page, no new search on return, keys that do nothing, the close
// request, advancing without asking the page, and the result messages of a
// Setup run.
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>
#include <clocale>
#include <fstream>

#include "jobs/DeviceOutcomeRow.h"
#include "platform/CodePage.h"
#include "support/DevSimProcess.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui/support/FakeDeviceSearch.h"
#include "ui/support/WizardControls.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/wizard/CInstallerDlg.h"
#include "ui/wizard/SetupDetails.h"
#include "ui/wizard/WizardPageHost.h"

using vx::test::BackButton;
using vx::test::FakeDeviceSearch;
using vx::test::NextButton;
using vx::test::ShownPage;

// Lets QTest::addColumn and QFETCH carry values of these types in data rows.
Q_DECLARE_METATYPE(MessageBox::Icon)
Q_DECLARE_METATYPE(Language)

class WizardTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every data function and test, so m_package is already set when
    // leavingThePackagePageClearsTheTables_data reads it; English makes the expected message texts
    // match.
    void initTestCase()
    {
        SetUiLanguage(Language::English);
        // The file's content is the 7 bytes of "package", which is the size the simulated devices
        // report receiving.
        m_package = m_dir.Write("orvanta.bin", "package");
    }
    // The third device of the fake search, the one with the two false flags, gets no row on the
    // device page, so a normal search yields two rows.
    void init()
    {
        // The session is a member that outlives each test, so its tables and package path are
        // reset by hand here.
        m_session.ClearTables();
        m_session.PackagePath.clear();
        m_search = std::make_unique<FakeDeviceSearch>();
        m_search->devices = {{u"10.0.0.9", u"Vx C3500", u"Nine"},
                             {u"10.0.0.10", u"Vx C4000", u"Ten"},
                             {u"10.0.0.3", u"Vx-PRO C5000", u"", false, false}};
        // Started before the frame exists, so any message box from construction on is collected
        // for Recorded and TakeRecorded.
        MessageBox::StartRecording();
        // The frame keeps the session and the search it is given, so both must outlive it; cleanup
        // destroys the frame first for that reason.
        m_frame = std::make_unique<CInstallerDlg>(m_session, *m_search);
        m_frame->show();
    }
    void cleanup()
    {
        // The frame goes before recording stops and before the tables are cleared, so nothing it
        // does while closing reaches a cleared session or an unrecorded box.
        m_frame.reset();
        MessageBox::StopRecording();
        m_session.ClearTables();
    }

    void startsOnThePackagePage()
    {
        QCOMPARE(ShownPage(Frame()), int(kPackagePageForm));
        QVERIFY(BackButton(Frame())->isHidden());
        QCOMPARE(NextButton(Frame())->text(), QStringLiteral("&Next >"));
        // No device page exists until the package page has been left once.
        QVERIFY(DevicePage() == nullptr);
        QVERIFY(!m_frame->windowIcon().pixmap(32, 32).isNull());  // the SVG icon renders
    }

    void leavingThePackagePageClearsTheTables_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("advances");
        QTest::newRow("empty") << QString() << "Please select install file." << false;
        QTest::newRow("missing") << "/nonexistent/orvanta.bin"
                                 << "File not exists." << false;
        // Only this row names a file that exists, the one written in initTestCase.
        QTest::newRow("existing") << QString::fromStdString(m_package) << QString() << true;
    }
    void leavingThePackagePageClearsTheTables()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(bool, advances);
        // Stale entries in every table, so the test can see them emptied even when the package
        // check refuses the path.
        const Ipv4Address address = *Ipv4Address::Parse("10.9.9.9");
        DeviceRecord record;
        record.address = address;
        PutDeviceRecord(m_session.DeviceTable, record);
        m_session.SelectionTable[address] = {};
        m_session.InstallOutcomeTable[address] = STATUS_SUCCEEDED;
        m_session.DevicePageRefreshPending = true;
        // With no devices found, a DeviceTable still empty after an advance shows it was cleared
        // and not refilled.
        m_search->devices.clear();  // nothing found, so DeviceTable stays empty

        PackagePathEdit()->setText(path);
        NextButton(Frame())->click();
        // The tables and the refresh flag are cleared on every Next from the package page, before
        // the path is checked.
        QVERIFY(m_session.SelectionTable.empty());
        QVERIFY(m_session.InstallOutcomeTable.empty());
        QVERIFY(!m_session.DevicePageRefreshPending);
        const auto shown = MessageBox::TakeRecorded();
        if (!advances) {
            QVERIFY(m_session.DeviceTable.empty());
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, message);
            QCOMPARE(ShownPage(Frame()), int(kPackagePageForm));
            QCOMPARE(NextButton(Frame())->text(), QStringLiteral("&Next >"));
            QVERIFY(BackButton(Frame())->isHidden());
        } else {
            QVERIFY(shown.isEmpty());
            QCOMPARE(ShownPage(Frame()), int(kDevicePageForm));
            // The path is stored as UTF-16.
            QCOMPARE(m_session.PackagePath, path.toStdU16String());
        }
    }

    void theDevicePageSearchesOnceAndKeepsItsRowsOnReturn()
    {
        GoToDevicePage();
        QWidget* page = DevicePage();
        QCOMPARE(m_search->runs.load(), 1);
        QCOMPARE(NextButton(Frame())->text(), QStringLiteral("&Setup"));
        QVERIFY(BackButton(Frame())->isVisible());
        CPrinterListView* list = DeviceList();
        // Three devices are found, but the one whose flags are false is left out of the list.
        QCOMPARE(list->GetItemCount(), 2);  // the unsupported model gets no row
        QCOMPARE(list->GetItemText(0, 1), QStringLiteral("10.0.0.9"));
        QCOMPARE(list->GetItemText(1, 1), QStringLiteral("10.0.0.10"));
        // One row is unticked here so that the return can show the ticks are kept and not rebuilt.
        list->SetCheck(1, false);

        BackButton(Frame())->click();
        QCOMPARE(ShownPage(Frame()), int(kPackagePageForm));
        QVERIFY(BackButton(Frame())->isHidden());
        QCOMPARE(NextButton(Frame())->text(), QStringLiteral("&Next >"));
        QVERIFY(!page->isVisible());

        NextButton(Frame())->click();
        // QTRY because the page change may complete only once the event loop has run.
        QTRY_COMPARE(ShownPage(Frame()), int(kDevicePageForm));
        QCOMPARE(DevicePage(), page);
        // Runs anything queued by the return; a search posted there would raise the run count
        // checked next.
        DeliverPostedEvents();  // a search the return wrongly queued would run here
        QCOMPARE(m_search->runs.load(), 1);
        QCOMPARE(list->GetItemCount(), 2);
        QVERIFY(list->GetCheck(0));
        QVERIFY(!list->GetCheck(1));
        // Leaving the package page the second time emptied DeviceTable, and the return started no
        // search to refill it.
        QVERIFY(m_session.DeviceTable.empty());  // emptied on leaving the package page
    }

    void enterEscapeAndF1DoNothing()
    {
        // Pass 0 on the package page, pass 1 on the device page; each key is tried on the focused
        // control and on the frame, and the run count must equal the pass, meaning only
        // GoToDevicePage searched.
        for (int step = 0; step < 2; ++step) {
            if (step == 1)
                GoToDevicePage();
            const int page = ShownPage(Frame());
            // The focused control differs per page: the path box on the package page, the search
            // control on the device page.
            QWidget* focus = page == kPackagePageForm ? static_cast<QWidget*>(PackagePathEdit())
                                                      : DeviceControl<QWidget>(DevicePageControl::kSearch);
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}) {
                for (QWidget* target : {focus, static_cast<QWidget*>(m_frame.get())}) {
                    QTest::keyClick(target, key);
                    DeliverPostedEvents();
                    QVERIFY(m_frame->isVisible());
                    QCOMPARE(ShownPage(Frame()), page);
                }
            }
            QVERIFY(MessageBox::TakeRecorded().isEmpty());
            QCOMPARE(m_search->runs.load(), step);
        }
    }

    void onlyTheCloseRequestEndsTheFrame()
    {
        // A result of -1 first, so Rejected afterwards proves that close set it.
        m_frame->setResult(-1);
        m_frame->close();
        QVERIFY(!m_frame->isVisible());
        QCOMPARE(m_frame->result(), int(QDialog::Rejected));
    }

    // Linux desktops give a program no system menu: About is in the frame's
    // context menu.
    void aboutIsInTheContextMenu()
    {
        QStringList seen;
        // The context menu runs in its own event loop while the event is delivered; this timer
        // fires inside that loop, reads the menu's entries and closes it so sendEvent returns.
        QTimer::singleShot(100, this, [&seen] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    seen << action->text();
                menu->close();
            }
        });
        const QPoint at(5, 5);
        // A mouse-reason context-menu event at (5, 5) of the frame, with its global position
        // worked out from that point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_frame->mapToGlobal(at));
        QApplication::sendEvent(m_frame.get(), &event);
        QCOMPARE(seen, QStringList {QStringLiteral("&About...")});
    }

    void wizardAdvanceSkipsThePackageCheck()
    {
        // Queued, so GoNext(true) runs from the event loop QTRY spins; with no path typed the
        // device page still shows and no message appears, so the package check was skipped.
        QMetaObject::invokeMethod(
            m_frame.get(), [this] { m_frame->GoNext(true); }, Qt::QueuedConnection);
        QTRY_COMPARE(ShownPage(Frame()), int(kDevicePageForm));
        QTRY_COMPARE(m_search->runs.load(), 1);
        QVERIFY(MessageBox::TakeRecorded().isEmpty());
    }

    // With every row unticked, Setup shows only this message, with no details, and selects
    // nothing.
    void setupWithNothingTickedSaysSo()
    {
        GoToDevicePage();
        CPrinterListView* list = DeviceList();
        for (int row = 0; row < list->GetItemCount(); ++row)
            list->SetCheck(row, false);
        NextButton(Frame())->click();
        const auto shown = MessageBox::TakeRecorded();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Please select devices."));
        QVERIFY(shown[0].details.isEmpty());
        QVERIFY(m_session.SelectionTable.empty());
    }

    // A credential the locale's character set (ASCII here) cannot carry:
    // the message names the device and the field, and nothing starts.
    void setupRefusesCredentialsTheLocaleCannotCarry_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("ID") << Language::English << int(CPrinterListView::kColumnAdminId)
                            << "The Administrator ID of the device Nine (10.0.0.9) contains characters that the "
                               "system's character set cannot carry. Please change it. Nothing was installed.";
        QTest::newRow("PIN, Chinese") << Language::SimplifiedChinese << int(CPrinterListView::kColumnAdminPin)
                                      << "设备 Nine (10.0.0.9) 的管理员 PIN含有系统字符集无法表示的字符。请修改后重试。"
                                         "未安装任何设备。";
        QTest::newRow("remote PIN") << Language::English << int(CPrinterListView::kColumnRemotePin)
                                    << "The Remote PIN of the device Nine (10.0.0.9) contains characters that the "
                                       "system's character set cannot carry. Please change it. Nothing was installed.";
    }
    void setupRefusesCredentialsTheLocaleCannotCarry()
    {
        QFETCH(Language, language);
        QFETCH(int, column);
        QFETCH(QString, text);
        GoToDevicePage();
        CPrinterListView* list = DeviceList();
        list->model()->setData(list->model()->index(1, CPrinterListView::kColumnAdminId), QStringLiteral("admin"));
        // Row 1 gets an ASCII admin ID; row 0 gets a value with a non-ASCII letter in the row's
        // column, which the ASCII character set pinned in main cannot carry.
        list->model()->setData(list->model()->index(0, column), QStringLiteral("p\u00efn"));
        // The language is switched only around the click so the message is worded in it, then set
        // back so later tests see English texts.
        SetUiLanguage(language);
        NextButton(Frame())->click();
        SetUiLanguage(Language::English);
        const auto shown = MessageBox::TakeRecorded();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, text);
        QCOMPARE(shown[0].icon, MessageBox::Icon::Error);
        // The message names the device and the field but does not repeat the refused credential.
        QVERIFY(!shown[0].text.contains(QStringLiteral("p\u00efn")));
        // Nothing ran: no progress dialog, no outcome.
        QVERIFY(m_frame->SetupStatusDialog() == nullptr);
        QVERIFY(m_session.InstallOutcomeTable.empty());
    }

    // The frame grows from the size it opens with: the device list takes
    // the space, the other controls keep their distances to their edges, the
    // package path box grows in width only. It never gets smaller than its
    // layout allows.
    void theWindowGrowsAndTheListTakesTheSpace()
    {
        GoToDevicePage();
        const QSize opened = m_frame->size();
        // The frame opens no smaller than its minimum and may grow to more than twice its opened
        // width.
        QVERIFY(m_frame->minimumWidth() <= opened.width() && m_frame->minimumHeight() <= opened.height());
        QVERIFY(m_frame->maximumSize().width() > opened.width() * 2);
        QVERIFY(m_frame->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(m_frame->windowFlags() & Qt::WindowMinimizeButtonHint);
        const auto geometryOf = [this](int id) { return DeviceControl<QWidget>(id)->geometry(); };
        const QRect list = geometryOf(DevicePageControl::kDeviceList);
        const QRect search = geometryOf(DevicePageControl::kSearch);
        const QRect selectAll = geometryOf(DevicePageControl::kSelectAll);
        const QRect address = geometryOf(DevicePageControl::kAddress);
        const QRect remotePin = geometryOf(DevicePageControl::kRemotePin);
        const QRect next = NextButton(Frame())->geometry();
        const QRect back = BackButton(Frame())->geometry();
        QWidget* pathEdit = PackagePathEdit();
        const QRect path = pathEdit->geometry();

        // After growing by (300, 200): the buttons move by both amounts, the list grows by both,
        // the search control keeps its place, and the controls below the list move down by 200
        // only.
        const QSize grow(300, 200);
        m_frame->resize(opened + grow);
        QTRY_COMPARE(m_frame->size(), opened + grow);
        QCOMPARE(NextButton(Frame())->geometry(), next.translated(grow.width(), grow.height()));
        QCOMPARE(BackButton(Frame())->geometry(), back.translated(grow.width(), grow.height()));
        QCOMPARE(geometryOf(DevicePageControl::kDeviceList), list.adjusted(0, 0, grow.width(), grow.height()));
        QCOMPARE(geometryOf(DevicePageControl::kSearch), search);
        QCOMPARE(geometryOf(DevicePageControl::kSelectAll), selectAll.translated(0, grow.height()));
        QCOMPARE(geometryOf(DevicePageControl::kAddress), address.translated(0, grow.height()));
        QCOMPARE(geometryOf(DevicePageControl::kRemotePin), remotePin.translated(0, grow.height()));
        CPrinterListView* view = DeviceList();
        // Column widths are shares of the view width less 20: at a width of 663, (663 - 20) * 15 /
        // 43 = 224 for column 0 and 643 * 7 / 43 = 104 for column 4, by integer division.
        QCOMPARE(view->columnWidth(0), (view->width() - 20) * 15 / 43);
        QCOMPARE(view->columnWidth(4), (view->width() - 20) * 7 / 43);

        // Never below the layout's minimum; back at the size it opened
        // with, all is as before.
        const QSize minimum = m_frame->minimumSize();
        // A resize below the minimum ends at the minimum, not at the smaller size asked for.
        m_frame->resize(minimum - QSize(40, 40));
        QTRY_COMPARE(m_frame->size(), minimum);
        m_frame->resize(opened);
        QTRY_COMPARE(m_frame->size(), opened);
        QCOMPARE(geometryOf(DevicePageControl::kDeviceList), list);
        QCOMPARE(NextButton(Frame())->geometry(), next);

        // The package page takes the page area's size when it shows again.
        m_frame->GoBack();
        QCOMPARE(pathEdit->geometry(), path);
        m_frame->resize(opened + grow);
        QTRY_COMPARE(pathEdit->geometry(), path.adjusted(0, 0, grow.width(), 0));
    }

    // A run on three found devices of which one refuses the PIN: the details
    // list the devices in numeric address order; "Check only the devices
    // that failed" ticks the one, and Setup runs on it alone.
    void setupRetriesOnlyTheDevicesThatFailed()
    {
        vx::test::DevSimProfile good;
        vx::test::DevSimProfile refusing;
        refusing.deviceName = "Refusing";
        // Only this device is given 4711 as its admin PIN; the test types 1234 for every row, so
        // this is the one whose authentication fails.
        refusing.adminPin = "4711";
        vx::test::DevSimProcess two("127.61.17.2", good);
        vx::test::DevSimProcess nine("127.61.17.9", good);
        vx::test::DevSimProcess ten("127.61.17.10", refusing);
        // The search reports the devices out of order, so the address order in the details comes
        // from sorting and not from the search.
        m_search->devices = {{u"127.61.17.10", u"Vx C3500", u"Refusing"},
                             {u"127.61.17.9", u"Vx C3500", u"Vx-Device"},
                             {u"127.61.17.2", u"Vx C3500", u"Vx-Device"}};
        GoToDevicePage(3);
        CPrinterListView* list = DeviceList();
        for (int row = 0; row < 3; ++row) {
            list->model()->setData(list->model()->index(row, CPrinterListView::kColumnAdminId),
                                   QStringLiteral("admin"));
            list->model()->setData(list->model()->index(row, CPrinterListView::kColumnAdminPin),
                                   QStringLiteral("1234"));
        }
        NextButton(Frame())->click();
        // A real install against the simulated devices, so the wait allows up to 60 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 60000);
        auto shown = MessageBox::TakeRecorded();
        QCOMPARE(shown[0].text,
                 QStringLiteral("The authentication information of following device(s) are incorrect:\n"
                                "Refusing (127.61.17.10)"));
        const QStringList lines = shown[0].details.split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].startsWith(QStringLiteral("127.61.17.2 |")));
        QVERIFY(lines[2].startsWith(QStringLiteral("127.61.17.9 |")));
        QVERIFY(lines[3].startsWith(QStringLiteral("127.61.17.10 |")));
        // "Show Details..." opens the box of one device a line, in words.
        QVERIFY(shown[0].openDetails);
        QStringList results;
        // openDetails runs a modal dialog; this timer fires inside it, reads address, status and
        // result from each table row and rejects the dialog so the call returns.
        QTimer::singleShot(50, this, [&results] {
            auto* details = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(details != nullptr && details->objectName() == QLatin1String("setupDetails"));
            auto* table = details->findChild<QTableWidget*>(QStringLiteral("detailsTable"));
            for (int row = 0; row < table->rowCount(); ++row)
                results << table->item(row, 0)->text() + " " + table->item(row, 2)->text() + " " +
                        table->item(row, 3)->text();
            details->reject();
        });
        shown[0].openDetails(m_frame.get());
        QCOMPARE(
            results,
            (QStringList {"127.61.17.2 STATUS_SUCCEEDED installed", "127.61.17.9 STATUS_SUCCEEDED installed",
                          "127.61.17.10 STATUS_AUTH_FAILED administrator ID or PINs rejected (install result 1)"}));

        QCOMPARE(CheckOnlyFailedFromTheMenu(), QStringLiteral("Check only the devices that failed"));
        QVERIFY(!list->GetCheck(0) && !list->GetCheck(1) && list->GetCheck(2));
        NextButton(Frame())->click();
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 60000);
        shown = MessageBox::TakeRecorded();
        // The heading and one device line: the second run covered only the device that had failed.
        QCOMPARE(shown[0].details.split('\n').size(), 2);
        QVERIFY(shown[0].details.contains(QStringLiteral("127.61.17.10 | Refusing")));
        // 7 is the byte count of the package file written in initTestCase, so the device received
        // the whole file.
        QCOMPARE(nine.Record()["package"]["size"].asInt(), 7);
    }

    void resultMessages_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("outcomes");  // "address=status"
        QTest::addColumn<QString>("text");
        QTest::addColumn<MessageBox::Icon>("icon");
        QTest::addColumn<QString>("details");
        const QString heading = QStringLiteral("Address | Device name | Status | Result\n");
        // Each outcome is address=status; the same status number appears in the details' Status
        // column, here 2 with "installed".
        QTest::newRow("success") << 2 << QStringList {"10.0.0.4=2"} << "Setup succeed." << MessageBox::Icon::Information
                                 << heading + "10.0.0.4 | Four | 2 | installed";
        QTest::newRow("not started") << 100 << QStringList {} << "Setup failed." << MessageBox::Icon::Error
                                     << QString();
        // A device selected but with no stored outcome reads as status 0, not started.
        QTest::newRow("selected, never reached")
            << 100 << QStringList {"10.0.0.4=selected"} << "Setup failed." << MessageBox::Icon::Error
            << heading + "10.0.0.4 | Four | 0 | not started: the run was cancelled before this installation began";
        QTest::newRow("failed, nothing stored")
            << 1 << QStringList {} << "Setup failed." << MessageBox::Icon::Error << QString();
        QTest::newRow("grouped") << 1 << QStringList {"10.0.0.9=4", "10.0.0.10=4", "10.0.0.3=6", "10.0.0.4=2"}
                                 << "Failed to connect to the following device(s):\nTen (10.0.0.10)\n10.0.0.9\n\n"
                                    "The authentication information of following device(s) are incorrect:\n10.0.0.3"
                                 << MessageBox::Icon::Error
                                 << heading +
                "10.0.0.10 | Ten | 4 | failed to connect to the device: no answer by OSTRA or SNMP\n"
                "10.0.0.3 | - | 6 | administrator ID or PINs rejected\n"
                "10.0.0.4 | Four | 2 | installed\n"
                "10.0.0.9 | - | 4 | failed to connect to the device: no answer by OSTRA or SNMP";
        QTest::newRow("format alone") << 1 << QStringList {"10.0.0.9=4", "10.0.0.4=9"}
                                      << "The file format is not supported." << MessageBox::Icon::Error
                                      << heading +
                "10.0.0.4 | Four | 9 | package format not supported by the device\n"
                "10.0.0.9 | - | 4 | failed to connect to the device: no answer by OSTRA or SNMP";
        // The space group comes before the install-failed group, whatever the order of the
        // devices' addresses.
        QTest::newRow("space before other") << 1 << QStringList {"10.0.0.7=7", "10.0.0.8=10"}
                                            << "There is not enough space in following devices(s):\n10.0.0.8\n\n"
                                               "Installation failed on the following device(s):\n10.0.0.7"
                                            << MessageBox::Icon::Error
                                            << heading +
                "10.0.0.7 | - | 7 | installation failed\n"
                "10.0.0.8 | - | 10 | not enough space on the device";
    }
    void resultMessages()
    {
        QFETCH(int, result);
        QFETCH(QStringList, outcomes);
        QFETCH(QString, text);
        QFETCH(MessageBox::Icon, icon);
        QFETCH(QString, details);
        for (const auto& [address, name] : {std::pair {"10.0.0.4", "Four"}, {"10.0.0.10", "Ten"}}) {
            DeviceRecord record;
            record.address = *Ipv4Address::Parse(address);
            record.deviceName = name;
            PutDeviceRecord(m_session.DeviceTable, record);
        }
        for (const QString& entry : outcomes) {
            const QStringList parts = entry.split('=');
            const Ipv4Address address = *Ipv4Address::Parse(parts[0].toStdString());
            m_session.SelectionTable[address] = {};
            // A "selected" entry enters SelectionTable with no outcome, which the loop further
            // down turns into STATUS_NOT_RUN.
            if (parts[1] != QStringLiteral("selected"))
                m_session.InstallOutcomeTable[address] = static_cast<InstallStatus>(parts[1].toInt());
        }
        // Queued, so OnSetupCompleted runs in the event loop that QTRY_COMPARE spins while waiting
        // for the message box.
        QMetaObject::invokeMethod(
            m_frame.get(), [this, result] { m_frame->OnSetupCompleted(result); }, Qt::QueuedConnection);
        QTRY_COMPARE(MessageBox::Recorded().size(), 1);
        const auto shown = MessageBox::TakeRecorded();
        QCOMPARE(shown[0].caption, QStringLiteral("Install Tool"));
        QCOMPARE(shown[0].text, text);
        QCOMPARE(shown[0].icon, icon);
        // Details come only from a run of the frame's own job; none ran here,
        // whatever the tables hold.
        QVERIFY(shown[0].details.isEmpty());
        // The device page was not on show: it refreshes when next shown.
        QVERIFY(m_session.DevicePageRefreshPending);

        // The same outcomes as the job's rows give these details.
        std::vector<DeviceOutcomeRow> rows;
        // Builds the rows the way the test expects a run to build them: status from
        // InstallOutcomeTable or STATUS_NOT_RUN, name from DeviceTable when a record exists.
        for (const auto& [address, selection] : m_session.SelectionTable) {
            (void)selection;
            DeviceOutcomeRow row;
            row.address = address;
            const auto stored = m_session.InstallOutcomeTable.find(address);
            row.status = stored != m_session.InstallOutcomeTable.end() ? stored->second : STATUS_NOT_RUN;
            if (const DeviceRecord* record = FindDeviceRecord(m_session.DeviceTable, address))
                row.deviceName = record->deviceName;
            rows.push_back(row);
        }
        std::vector<ReportRow> words;
        for (const DeviceOutcomeRow& row : rows)
            words.push_back(DeviceRow(row, nullptr, {}));
        // A run with no selected devices gives no details at all, not a lone heading.
        QCOMPARE(rows.empty() ? QString() : BuildSetupDetails(words, Language::English), details);
    }

    void detailsCarryTheInstallResultOfAFailedInstallation()
    {
        DeviceOutcomeRow rejected;
        rejected.address = *Ipv4Address::Parse("10.0.0.5");
        rejected.status = STATUS_AUTH_FAILED;
        // With installRan set, the failed row carries its install result in brackets; the copy
        // below keeps installRan set, yet a successful row shows only "installed".
        rejected.installRan = true;
        rejected.installResult = InstallResult::LoginFailed;
        DeviceOutcomeRow installed = rejected;
        installed.address = *Ipv4Address::Parse("10.0.0.6");
        installed.status = STATUS_SUCCEEDED;
        installed.installResult = InstallResult::Succeeded;
        QCOMPARE(
            BuildSetupDetails({DeviceRow(rejected, nullptr, {}), DeviceRow(installed, nullptr, {})}, Language::English),
            QStringLiteral("Address | Device name | Status | Result\n"
                           "10.0.0.5 | - | 6 | administrator ID or PINs rejected (install result 1)\n"
                           "10.0.0.6 | - | 2 | installed"));
    }

    void detailsEndWithTheCauseInTheWizardsLanguage()
    {
        DeviceOutcomeRow silent;
        silent.address = *Ipv4Address::Parse("10.0.0.7");
        silent.status = STATUS_CONNECT_FAILED;
        silent.installRan = true;
        silent.installResult = InstallResult::HttpFailure;
        silent.cause = FailureCause::TimedOut(TimeLimit::RequestTimeout, 120000);
        silent.detail = "no reply within 120 s (HttpRequestTimeout)";
        // A record with an address and no name, so the row shows "-" for the device name.
        DeviceRecord record;  // the device installed on was identified
        record.address = silent.address;
        QCOMPARE(BuildSetupDetails({DeviceRow(silent, &record, {})}, Language::English),
                 QStringLiteral("Address | Device name | Status | Result\n"
                                "10.0.0.7 | - | 4 | failed to connect to the device (install result -3): no reply "
                                "within 120 s (HttpRequestTimeout)"));
        RowWording chinese;
        chinese.language = Language::SimplifiedChinese;
        // With the Chinese wording the same row ends with the install result and the timeout in
        // Chinese, followed by the detail text as stored.
        QVERIFY(BuildSetupDetails({DeviceRow(silent, &record, chinese)}, Language::SimplifiedChinese)
                    .endsWith(QStringLiteral("（安装结果 -3）: 120 秒内无应答（HttpRequestTimeout）")));
    }

    void everyDeviceSucceededInTheSummaryShowsNothing()
    {
        m_session.InstallOutcomeTable[*Ipv4Address::Parse("10.0.0.4")] = STATUS_SUCCEEDED;
        QMetaObject::invokeMethod(
            m_frame.get(), [this] { m_frame->OnSetupCompleted(1); }, Qt::QueuedConnection);
        // The refresh flag shows the result was handled, and every device having succeeded means
        // no message box.
        QTRY_VERIFY(m_session.DevicePageRefreshPending);  // the result was handled
        QVERIFY(MessageBox::Recorded().isEmpty());
    }

    // A real run against a simulated device on a loopback address, typed in
    // IP-address mode: the progress dialog counts, the result has details.
    void setupRunInstallsOnATypedAddress()
    {
        vx::test::DevSimProfile profile;
        profile.deviceName = "Front-Office";
        vx::test::DevSimProcess device("127.61.0.1", profile);
        m_search->devices.clear();
        GoToDevicePage(0);
        DeviceControl<QRadioButton>(DevicePageControl::kIpAddressRadio)->click();
        // 0x7F, 0x3D, 0x00 and 0x01 are the bytes 127, 61, 0 and 1, the loopback address the
        // simulated device listens on.
        DeviceControl<Ipv4AddressEdit>(DevicePageControl::kAddress)->SetAddress(0x7F3D0001u);
        TypeIntoBox(DevicePageControl::kAdminId, "admin");
        TypeIntoBox(DevicePageControl::kAdminPin, "1234");
        NextButton(Frame())->click();
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 60000);
        const auto shown = MessageBox::TakeRecorded();
        QCOMPARE(shown[0].text, QStringLiteral("Setup succeed."));
        QCOMPARE(shown[0].details,
                 QStringLiteral("Address | Device name | Status | Result\n"
                                "127.61.0.1 | Front-Office | 2 | installed"));
        // The progress dialog counts one device done of one.
        QCOMPARE(m_frame->SetupStatusDialog()->DetailText(), QStringLiteral("1 / 1"));
        QCOMPARE(device.Record()["package"]["size"].asInt(), 7);

        // A second run that cannot start (result 100): "Setup failed.", and
        // no details, not those of the run before.
        QThreadPool busy;
        // A one-thread pool whose only thread waits on the semaphore, so a setup job handed to it
        // cannot start and the run ends with result 100.
        busy.setMaxThreadCount(1);
        QSemaphore release;
        busy.start([&release] { release.acquire(); });
        StatusDlg::SetThreadPoolForTesting(&busy);
        m_frame->NextButton()->click();
        // The pool is unset and the semaphore released before the pool is destroyed; QThreadPool's
        // destructor waits for its tasks and would otherwise block forever.
        StatusDlg::SetThreadPoolForTesting(nullptr);
        release.release();
        QTRY_COMPARE(MessageBox::Recorded().size(), 1);
        const auto failed = MessageBox::TakeRecorded();
        QCOMPARE(failed[0].text, QStringLiteral("Setup failed."));
        QCOMPARE(failed[0].icon, MessageBox::Icon::Error);
        QVERIFY2(failed[0].details.isEmpty(), qPrintable(failed[0].details));
        // The frame keeps no details of the run before either.
        QVERIFY(m_frame->LastDetails().isEmpty());
    }

private:
    QWidget* Frame() const { return m_frame.get(); }
    // Null until the package page has been left once, which startsOnThePackagePage relies on.
    QWidget* DevicePage() const { return vx::test::WizardPage(Frame(), kDevicePageForm); }
    template <class T>
    T* DeviceControl(int id) const
    {
        return vx::test::PageControl<T>(Frame(), kDevicePageForm, id);
    }
    CPrinterListView* DeviceList() const { return DeviceControl<CPrinterListView>(DevicePageControl::kDeviceList); }
    QLineEdit* PackagePathEdit() const
    {
        return vx::test::PageControl<QLineEdit>(Frame(), kPackagePageForm, PackagePageControl::kFilePath);
    }

    // Delivers what the last step posted: a key or message that wrongly
    // queued a page change or a search has had its effect afterwards.
    static void DeliverPostedEvents()
    {
        // Posted events first, then whatever those posted in turn, so a queued page change or
        // search has run before the test checks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Next from the package page, then the first search, its progress dialog
    // closed, and the list rebuilt with the rows the search found.
    void GoToDevicePage(int rows = 2)
    {
        PackagePathEdit()->setText(QString::fromStdString(m_package));
        // Waits for one more search than before the click, for the search's progress dialog to
        // close, and for the list to hold the expected number of rows.
        const int runs = m_search->runs.load();
        NextButton(Frame())->click();
        QTRY_COMPARE(m_search->runs.load(), runs + 1);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QTRY_COMPARE(DeviceList()->GetItemCount(), rows);
    }

    // Opens the device list's context menu and triggers its first entry;
    // returns that entry's text.
    QString CheckOnlyFailedFromTheMenu()
    {
        QString text;
        QTimer::singleShot(50, this, [&text] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // The entry is found by object name, so the test does not depend on its text,
                // which it returns for checking.
                if (auto* action = menu->findChild<QAction*>(QStringLiteral("checkFailed"))) {
                    text = action->text();
                    action->trigger();
                }
                menu->close();
            }
        });
        // The signal is emitted directly instead of clicking; the timer closes the menu, and the
        // wait gives the action's effects time to run whether or not the emit blocks.
        emit DeviceList()->customContextMenuRequested(QPoint(5, 5));
        QTest::qWait(100);
        return text;
    }

    // Typed into a box of IP-address mode, which takes it when it loses the focus.
    void TypeIntoBox(int id, const char* text)
    {
        QLineEdit* box = DeviceControl<QLineEdit>(id);
        // Focus only takes in the active window, and the box takes its text only when it loses
        // focus, so Tab and waiting for that loss are needed before the value counts.
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_VERIFY(!box->hasFocus());
    }

    // Members are destroyed in reverse order, so m_frame goes before the search and session it
    // refers to.
    vx::test::TempDir m_dir;
    std::string m_package;
    InstallerSession m_session;
    std::unique_ptr<FakeDeviceSearch> m_search;
    std::unique_ptr<CInstallerDlg> m_frame;
};

// The locale's character set is pinned to ASCII before the toolkit starts,
// so that a credential can be one the character set cannot carry.
int main(int argc, char** argv)
{
    // Locale and code page are set before QApplication is created, so the toolkit starts with
    // ASCII as the character set.
    std::setlocale(LC_ALL, "C");
    PinAnsiCodePage();
    QApplication app(argc, argv);
    // A fixed 96 DPI, so sizes and geometry in the resize test do not depend on the display.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    WizardTest test;
    // Sets the source path used by QFINDTESTDATA; qExec then runs the slots with the command-line
    // arguments.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "WizardTest.moc"
