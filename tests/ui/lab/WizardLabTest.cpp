// The real wizard objects, offscreen, on a lab segment of simulated devices
// (scripts/lab): the first search lists the supported devices in address
// order, credentials are typed into the list's cells, Setup installs and each
// simulator confirms the package by its SHA-256, a mix of failures gives the
// grouped summary word for word, the details' Save... writes the command
// line's report, and IP-address mode installs on one typed address.
//
// The program runs itself inside the lab: started outside, it writes the
// device profiles, builds the lab and runs again in the lab's tool namespace
// (the only place where the device page's broadcast may go). Without root or
// "ip netns" it reports a skip (exit 77).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "WizardLab.h"
#include "harness/LabNamespace.h"
#include "lab/LabRunner.h"
#include "platform/Sha256.h"
#include "support/DevSimProcess.h"
#include "ui/app/CInstallerApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/SetupDetailsDlg.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/UiStrings.h"
#include "ui/pages/InitialPage.h"
#include "ui/pages/InstallPage.h"
#include "ui/services/BroadcastDeviceSearch.h"
#include "ui/support/OpenCellEditor.h"
#include "ui/support/WizardControls.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/wizard/CInstallerDlg.h"

Q_DECLARE_METATYPE(Language)

namespace {

using vx::wizardlab::Record;
using vx::wizardlab::Sha256Hex;

// Exit status RunInLab returns when LabUnavailableReason gives a reason; no test slot runs in that
// case.
constexpr int kSkip = 77;

// A profile with only the product and device names set; every other field keeps its default until
// a caller changes it for a fault case.
vx::test::DevSimProfile Device(const std::string& product, const std::string& name)
{
    vx::test::DevSimProfile profile;
    profile.productName = product;
    profile.deviceName = name;
    return profile;
}

// Outside the lab: the segment, and this program again inside it.
int RunInLab(int argc, char* argv[])
{
    // A non-empty reason means the lab cannot be built here; it is printed after "SKIP:" and the
    // program ends with kSkip.
    const std::string reason = vx::lab::LabUnavailableReason();
    if (!reason.empty()) {
        std::cout << "SKIP: " << reason << "\n";
        return kSkip;
    }
    // Holds the profile files, and its path becomes the scratch directory of the inner run; it
    // lives until RunSelfInLab has returned the inner run's status.
    vx::test::TempDir dir;
    // Sales-2 requires a remote PIN of 5678, which is why setup types 5678 into row 1's remote
    // cell and IP-address mode types it into the remote PIN box.
    vx::test::DevSimProfile remote = Device("VX 5000", "Sales-2");
    remote.remotePin = "5678";
    remote.requireRemotePin = true;
    vx::test::DevSimProfile old = Device("Vx C2000", "Old-Firmware");
    old.tandrilVersion = "3.2";
    // Archive's simulator answers getInstallStatus with the "stop" fault, and the setup test
    // expects Archive under "There is not enough space".
    vx::test::DevSimProfile noSpace = Device("Vx C4000", "Archive");
    noSpace.faults.append(vx::test::Fault("getInstallStatus", "stop", {{"endcode", 3}, {"chunk", 2}}));
    // Its admin PIN is 9999, but every row types 1234, so Reception lands in the "authentication
    // information ... incorrect" group and its record gets no package.
    vx::test::DevSimProfile wrongPin = Device("Vx C3000", "Reception");
    wrongPin.adminPin = "9999";
    // Dropping getAuthCredential puts Branch into the "Failed to connect" group, and its details
    // line starts with status 4.
    vx::test::DevSimProfile unreachable = Device("Vx C3500", "Branch");
    unreachable.faults.append(vx::test::Fault("getAuthCredential", "drop"));
    // The order sets the addresses, because RunSelfInLab gives the nth profile 10.77.1.n; each
    // name becomes its profile's file name.
    const std::pair<const char*, vx::test::DevSimProfile> devices[] = {
        {"sales1", Device("Vx C3500", "Sales-1")},  // 10.77.1.1
        {"sales2", remote},                         // 10.77.1.2
        {"pro", Device("Vx-PRO C5000", "Pro")},     // 10.77.1.3, model not supported
        {"archive", noSpace},                       // 10.77.1.4
        {"reception", wrongPin},                    // 10.77.1.5
        {"branch", unreachable},                    // 10.77.1.6
        {"old", old},                               // 10.77.1.7, platform too old
    };
    // Filled in the same order as devices, so the address each simulator gets follows the array
    // above.
    std::vector<std::string> profiles;
    for (const auto& [name, profile] : devices)
        profiles.push_back(vx::test::WriteProfile(dir, profile, std::string(name) + ".json"));
    // This process exits with the inner run's status, so the inner test's pass or fail is the
    // result.
    return vx::wizardlab::RunSelfInLab(dir.Path(), profiles, argc, argv);
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and each slot builds on the state
// the one before left in the same frame. The search fills the list, setup types the credentials,
// the save test reruns on those rows, and IP-address mode goes Back from there.
class WizardLabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // main builds this object only inside the namespace; the check stops the broadcast from
        // going anywhere else.
        QVERIFY2(vx::lab::InLabToolNamespace(), "runs only in a lab's tool namespace");
        // Every expected string below is English, so the wizard starts in English, and the Chinese
        // report row switches back when it ends.
        SetUiLanguage(Language::English);
        m_package = std::string(std::getenv("VX_LAB_SCRATCH")) + "/orvanta.bin";
        m_packageSha = vx::wizardlab::WritePackage(m_package, 100000);
        // From here each message box the wizard raises can be read back, with its text, icon,
        // details and openDetails, through Recorded and TakeRecorded.
        MessageBox::StartRecording();
        // m_session and m_search are declared before m_frame, so they outlive the frame, which
        // uses both.
        m_frame = std::make_unique<CInstallerDlg>(m_session, m_search);
        m_frame->show();
        // Mouse clicks and keys sent later reach the frame only once it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    }
    void cleanupTestCase()
    {
        // The frame goes before the session's tables are cleared.
        m_frame.reset();
        m_session.ClearTables();
    }

    void firstSearchListsSupportedDevicesInAddressOrder()
    {
        // Next on the package page leads to the device page, whose first search runs on the real
        // broadcast search.
        PackagePathEdit()->setText(QString::fromStdString(m_package));
        vx::test::NextButton(m_frame.get())->click();
        // The search has run and its progress dialog is gone.
        QTRY_VERIFY_WITH_TIMEOUT(List() != nullptr && QApplication::activeModalWidget() == nullptr, 60000);
        QTRY_COMPARE(List()->GetItemCount(), 5);
        const QStringList expected = {"Vx C3500|10.77.1.1", "VX 5000|10.77.1.2", "Vx C4000|10.77.1.4",
                                      "Vx C3000|10.77.1.5", "Vx C3500|10.77.1.6"};
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(List()->GetItemText(row, 0) + "|" + List()->GetItemText(row, 1), expected[row]);
            // Every found row starts ticked.
            QVERIFY(List()->GetCheck(row));
        }
    }

    void setupInstallsAndGroupsTheFailures()
    {
        struct Cells {
            int row;
            const char* id;
            const char* pin;
            const char* remote;
        };
        const Cells cells[] = {{0, "admin", "1234", ""},
                               {1, "admin", "1234", "5678"},
                               {2, "admin", "1234", ""},
                               {3, "admin", "1234", ""},
                               {4, "admin", "1234", ""}};
        for (const Cells& c : cells) {
            TypeIntoCell(c.row, CPrinterListView::kColumnAdminId, c.id);
            TypeIntoCell(c.row, CPrinterListView::kColumnAdminPin, c.pin);
            // An empty remote entry leaves the cell untouched, so its editor is never opened.
            if (*c.remote != '\0')
                TypeIntoCell(c.row, CPrinterListView::kColumnRemotePin, c.remote);
        }
        // Focus leaves the cells, and the wait makes sure no editor is still open before the cells
        // are read back.
        List()->setFocus();
        QTRY_VERIFY(vx::test::OpenCellEditor(List()) == nullptr);
        QCOMPARE(List()->GetItemText(1, CPrinterListView::kColumnAdminId), QStringLiteral("admin"));
        // A four-digit PIN shows as eight asterisks, as the ten-digit PIN does in the model's own
        // test.
        QCOMPARE(List()->GetItemText(1, CPrinterListView::kColumnAdminPin), QStringLiteral("********"));
        QCOMPARE(List()->GetItemText(1, CPrinterListView::kColumnRemotePin), QStringLiteral("********"));
        // Row 0 never got a remote PIN: its cell is empty, not masked.
        QCOMPARE(List()->GetItemText(0, CPrinterListView::kColumnRemotePin), QString());

        vx::test::NextButton(m_frame.get())->click();
        // Setup runs on five devices; up to 120 s for the single summary box.
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 120000);
        const auto shown = MessageBox::TakeRecorded();
        // The groups come in this order: connect, authentication, space. Each entry is "name
        // (address)", and the groups are set apart by a blank line.
        QCOMPARE(shown[0].text,
                 QStringLiteral("Failed to connect to the following device(s):\n"
                                "Branch (10.77.1.6)\n\n"
                                "The authentication information of following device(s) are "
                                "incorrect:\n"
                                "Reception (10.77.1.5)\n\n"
                                "There is not enough space in following devices(s):\n"
                                "Archive (10.77.1.4)"));
        QCOMPARE(shown[0].icon, MessageBox::Icon::Error);
        const QStringList details = shown[0].details.split('\n');
        // One heading line and one line per device: 1 + 5 = 6.
        QCOMPARE(details.size(), 6);
        QCOMPARE(details[1], QStringLiteral("10.77.1.1 | Sales-1 | 2 | installed"));
        QCOMPARE(details[2], QStringLiteral("10.77.1.2 | Sales-2 | 2 | installed"));
        // Only the start is fixed, since the line may go on after the reason; the line itself is
        // printed on failure.
        QVERIFY2(details[5].startsWith("10.77.1.6 | Branch | 4 | failed to connect to the device"),
                 qPrintable(details[5]));
        // 5 / 5: the status dialog counted all five devices as processed.
        QCOMPARE(m_frame->SetupStatusDialog()->DetailText(), QStringLiteral("5 / 5"));

        // The simulator's record carries the SHA-256 of what it received, so a match means the
        // package arrived byte for byte.
        for (const char* address : {"10.77.1.1", "10.77.1.2"}) {
            const Json::Value record = Record(address);
            QCOMPARE(QString::fromStdString(record["package"]["sha256"].asString()),
                     QString::fromStdString(m_packageSha));
        }
        // Failed authentication leaves Reception with no package at all.
        QVERIFY(Record("10.77.1.5")["package"].isNull());
        // The list keeps its rows and credentials after the run.
        QCOMPARE(List()->GetItemCount(), 5);
        QCOMPARE(List()->GetItemText(0, CPrinterListView::kColumnAdminId), QStringLiteral("admin"));
    }

    // Save... in the details box writes, byte for byte, the report that
    // "install --report" writes for the same devices and credentials, in
    // the wizard's language as in the command line's.
    void saveWritesTheCommandLinesReport_data()
    {
        // The locale becomes the command line's LANG, so both sides write in the same language.
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << Language::English << "en_US.UTF-8";
        QTest::newRow("Chinese") << Language::SimplifiedChinese << "zh_CN.UTF-8";
    }
    void saveWritesTheCommandLinesReport()
    {
        QFETCH(Language, language);
        QFETCH(QString, locale);
        // The locale is part of each file name, so the English and Chinese rows write separate
        // files.
        const std::string scratch = std::getenv("VX_LAB_SCRATCH");
        const std::string saved = scratch + "/saved-" + locale.toStdString() + ".csv";
        const std::string reported = scratch + "/reported-" + locale.toStdString() + ".csv";
        // Set before the run, so the details, and with them the saved report, are in this
        // language.
        SetUiLanguage(language);
        // The rows are still ticked from the setup run, so this run covers the same five devices.
        for (int row = 0; row < List()->GetItemCount(); ++row)
            QVERIFY(List()->GetCheck(row));
        // Reception (10.77.1.5) now has no credentials at all: its row says
        // so, as the command line's does.
        QCOMPARE(List()->GetItemText(3, 1), QStringLiteral("10.77.1.5"));
        for (int column : {CPrinterListView::kColumnAdminId, CPrinterListView::kColumnAdminPin})
            QVERIFY(List()->model()->setData(List()->model()->index(3, column), QString(), Qt::EditRole));
        // The earlier summary box may have taken the activation, so the frame is made active
        // before Next is clicked.
        Activate();
        vx::test::NextButton(m_frame.get())->click();
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 120000);
        const auto shown = MessageBox::TakeRecorded();
        // The recorded box carries a callable that opens the details dialog.
        QVERIFY(shown[0].openDetails);
        bool savedIt = false;
        // Queued with a zero delay, the lambda runs inside the modal loop that openDetails starts,
        // which is the only time the dialog can be reached.
        QTimer::singleShot(0, [&] {
            auto* details = qobject_cast<SetupDetailsDlg*>(QApplication::activeModalWidget());
            QVERIFY(details != nullptr);
            // SaveReport's result is kept for the check after openDetails returns; reject closes
            // the dialog and ends its loop.
            savedIt = details->SaveReport(QString::fromStdString(saved));
            details->reject();
        });
        shown[0].openDetails(m_frame.get());
        QVERIFY(savedIt);

        // The same five addresses and credentials the rows held, with Reception's fields empty.
        const std::string credentials = scratch + "/credentials.csv";
        std::ofstream(credentials) << "address,admin_id,admin_pin,remote_pin\n"
                                      "10.77.1.1,admin,1234,\n"
                                      "10.77.1.2,admin,1234,5678\n"
                                      "10.77.1.4,admin,1234,\n"
                                      "10.77.1.5,,,\n"
                                      "10.77.1.6,admin,1234,\n";
        ::chmod(credentials.c_str(), 0600);
        // Unsetting LC_ALL and LC_MESSAGES leaves LANG alone to choose the command line's
        // language, since either would override it. VX_CLI_PATH is a string literal pasted between
        // the pieces.
        const std::string command =
            "env -u LC_ALL -u LC_MESSAGES -u VX_ADMIN_ID -u VX_ADMIN_PIN LANG=" + locale.toStdString() +
            " " VX_CLI_PATH " install --package " + m_package + " --credentials " + credentials + " --report " +
            reported + " 10.77.1.1 10.77.1.2 10.77.1.4 10.77.1.5 10.77.1.6 >/dev/null 2>&1";
        // std::system's status is unpacked with WEXITSTATUS.
        QCOMPARE(WEXITSTATUS(std::system(command.c_str())), 1);  // some devices failed
        const std::string report = vx::wizardlab::ReadFile(reported);
        // The report must name the authentication failure and mention --ask-pin; it is printed
        // when either is missing.
        QVERIFY2(report.find("STATUS_AUTH_FAILED") != std::string::npos, report.c_str());
        QVERIFY2(report.find("--ask-pin") != std::string::npos, report.c_str());
        // The wizard's saved file and the command line's report must be identical.
        QCOMPARE(vx::wizardlab::ReadFile(saved), report);
        // Back to English for the next row and the next slot.
        SetUiLanguage(Language::English);
    }

    void ipAddressModeInstallsOnOneTypedAddress()
    {
        // 70000 'x' bytes differ from the first package, so their hash tells which package reached
        // which device.
        const std::string second = m_package + ".2";
        std::ofstream(second, std::ios::binary) << std::string(70000, 'x');
        // Back to the package page, then Next with the new path, which brings the device page
        // back.
        vx::test::BackButton(m_frame.get())->click();
        PackagePathEdit()->setText(QString::fromStdString(second));
        vx::test::NextButton(m_frame.get())->click();
        QTRY_COMPARE(vx::test::ShownPage(m_frame.get()), int(kDevicePageForm));

        // IP-address mode, in which the typed address and boxes stand in for the list.
        DeviceControl<QRadioButton>(DevicePageControl::kIpAddressRadio)->click();
        auto* address = DeviceControl<Ipv4AddressEdit>(DevicePageControl::kAddress);
        // The four fields of the address control are children named field0 to field3, filled with
        // 10, 77, 1 and 2.
        const char* fields[] = {"10", "77", "1", "2"};
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(address->findChild<QLineEdit*>(QStringLiteral("field%1").arg(i)), fields[i]);
        // The boxes hand their text over on leaving them: 10.77.1.2 accepts
        // the run only with all three.
        TypeIntoBox(DeviceControl<QLineEdit>(DevicePageControl::kAdminId), "admin");
        TypeIntoBox(DeviceControl<QLineEdit>(DevicePageControl::kAdminPin), "1234");
        TypeIntoBox(DeviceControl<QLineEdit>(DevicePageControl::kRemotePin), "5678");
        // Both PIN boxes show the fixed mask once left.
        QCOMPARE(DeviceControl<QLineEdit>(DevicePageControl::kAdminPin)->text(), QStringLiteral("********"));
        QCOMPARE(DeviceControl<QLineEdit>(DevicePageControl::kRemotePin)->text(), QStringLiteral("********"));

        vx::test::NextButton(m_frame.get())->click();
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 120000);
        const auto shown = MessageBox::TakeRecorded();
        QCOMPARE(shown[0].text, QStringLiteral("Setup succeed."));
        QCOMPARE(shown[0].icon, MessageBox::Icon::Information);
        QCOMPARE(shown[0].details,
                 QStringLiteral("Address | Device name | Status | Result\n"
                                "10.77.1.2 | Sales-2 | 2 | installed"));
        // In IP-address mode the selection holds just the one typed address.
        QCOMPARE(m_session.SelectionTable.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(Record("10.77.1.2")["package"]["sha256"].asString()),
                 QString::fromStdString(Sha256Hex(std::string(70000, 'x'))));
        QCOMPARE(QString::fromStdString(Record("10.77.1.1")["package"]["sha256"].asString()),
                 QString::fromStdString(m_packageSha));
    }

private:
    // The frame becomes the active window again once a modal dialog has gone.
    void Activate()
    {
        // Already active: there is nothing to wait for.
        if (QApplication::activeWindow() == m_frame.get())
            return;
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    }

    template <class T>
    T* DeviceControl(int id) const
    {
        // Looks the control up by its id on the device page form of the frame.
        return vx::test::PageControl<T>(m_frame.get(), kDevicePageForm, id);
    }
    CPrinterListView* List() const { return DeviceControl<CPrinterListView>(DevicePageControl::kDeviceList); }
    QLineEdit* PackagePathEdit() const
    {
        return vx::test::PageControl<QLineEdit>(m_frame.get(), kPackagePageForm, PackagePageControl::kFilePath);
    }
    // The list's open cell editor: the line edit inside it that is on show.
    QLineEdit* CellEditor() const
    {
        // Returns the first visible line edit among the list's children, or null when none is on
        // show.
        for (QLineEdit* edit : List()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    }

    // A double-click on the cell, the text typed into the editor, and Enter,
    // which ends the edit.
    void TypeIntoCell(int row, int column, const char* text)
    {
        // Mouse and keys reach the list only when the frame is active, which a message box may
        // have changed.
        Activate();
        // The cell's rectangle in viewport coordinates; its centre is where the double-click
        // lands.
        const QRect cell = List()->visualRect(List()->model()->index(row, column));
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTRY_VERIFY(vx::test::OpenCellEditor(List()) != nullptr);
        QLineEdit* editor = vx::test::OpenCellEditor(List());
        // The open editor must sit on the very cell that was clicked, not on another row.
        QCOMPARE(List()->indexWidget(List()->model()->index(row, column)), editor);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Waiting until the editor has closed makes sure the text has reached the model before the
        // next cell is opened.
        QTRY_VERIFY(vx::test::OpenCellEditor(List()) == nullptr);
    }
    void TypeIntoBox(QLineEdit* box, const char* text)
    {
        Activate();
        // The focus is set first, so the Tab below really moves it out and the box hands its text
        // over.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        // Waiting until the box has lost the focus lets the hand-over take place before the next
        // box.
        QTRY_VERIFY(!box->hasFocus());
    }

    InstallerSession m_session;
    BroadcastDeviceSearch m_search;
    std::unique_ptr<CInstallerDlg> m_frame;
    std::string m_package;
    std::string m_packageSha;
};

int main(int argc, char* argv[])
{
    // Outside the lab, main only builds the lab and runs this program again inside it.
    if (!vx::lab::InLabToolNamespace())
        return RunInLab(argc, argv);
    // Called before the QApplication is constructed.
    CInstallerApp::TakeCodePage();
    QApplication application(argc, argv);
    WizardLabTest test;
    // argc and argv go to qExec, so QtTest's command-line options, such as picking slots, still
    // apply.
    return QTest::qExec(&test, argc, argv);
}

#include "WizardLabTest.moc"
