// The wizard for forty devices on a lab segment (scripts/lab): the first
// search lists all forty, one credentials CSV fills their cells, Setup
// installs on every one (each simulator confirms the package by its
// SHA-256); two devices then drop their log-in once, "Check only the devices
// that failed" ticks exactly those two, and Setup retries them alone.
//
// Runs itself inside the lab, as WizardLabTest does; without root or
// "ip netns" it reports a skip (exit 77).
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>
#include <sys/stat.h>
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
#include "ui/forms/UiStrings.h"
#include "ui/pages/InitialPage.h"
#include "ui/pages/InstallPage.h"
#include "ui/services/BroadcastDeviceSearch.h"
#include "ui/support/WizardControls.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/wizard/CInstallerDlg.h"

namespace {

using vx::wizardlab::CountCommands;
using vx::wizardlab::Record;

// Runs in two stages. Started outside the lab, main builds one simulator profile per device and
// re-runs this executable inside the lab through RunInLab; started inside it, main runs the test
// slots against forty simulated devices. QtTest runs the slots in declaration order, and they
// share one frame, session and search built in initTestCase, so each test starts where the
// previous one left the wizard. That sequence is search and credentials import, a first Setup on
// all devices, then a failing Setup followed by a retry of only the failed devices. MessageBox
// recording, started once, lets RunSetup read the message that ends each Setup.
constexpr int kSkip = 77;
constexpr int kDevices = 40;
// The two devices that drop their second log-in (a log-in sends
// getAuthCredential twice): 10.77.1.7 and 10.77.1.33.
const int kBroken[] = {7, 33};

std::string Address(int device)
{
    return "10.77.1." + std::to_string(device);
}

bool IsBroken(int device)
{
    // Device n is the one at address 10.77.1.n, so this matches devices 7 and 33.
    return device == kBroken[0] || device == kBroken[1];
}

// Outside the lab: forty devices, two of which drop their second log-in,
// and this program again inside the lab.
int RunInLab(int argc, char* argv[])
{
    const std::string reason = vx::lab::LabUnavailableReason();
    if (!reason.empty()) {
        std::cout << "SKIP: " << reason << "\n";
        return kSkip;
    }
    vx::test::TempDir dir;
    vx::test::DevSimProfile good;
    good.productName = "Vx C3500";
    vx::test::DevSimProfile broken = good;
    // As the note above kBroken says, a log-in sends two getAuthCredential requests. This fault
    // lets the first Setup's log-in through and drops the second Setup's log-in once, and the
    // retry then succeeds.
    broken.faults.append(vx::test::Fault("getAuthCredential", "drop", {{"skip", 2}, {"times", 1}}));
    const std::string goodFile = vx::test::WriteProfile(dir, good, "good.json");
    const std::string brokenFile = vx::test::WriteProfile(dir, broken, "broken.json");
    std::vector<std::string> profiles;
    // One profile file per device, in device order, with the broken profile at devices 7 and 33.
    for (int device = 1; device <= kDevices; ++device)
        profiles.push_back(IsBroken(device) ? brokenFile : goodFile);
    return vx::wizardlab::RunSelfInLab(dir.Path(), profiles, argc, argv);
}

}  // namespace

class WizardFortyLabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(vx::lab::InLabToolNamespace(), "runs only in a lab's tool namespace");
        SetUiLanguage(Language::English);
        // RunSelfInLab sets VX_LAB_SCRATCH for the inner run; the package and the credentials file
        // are written there.
        const std::string scratch = std::getenv("VX_LAB_SCRATCH");
        m_package = scratch + "/orvanta.bin";
        m_packageSha = vx::wizardlab::WritePackage(m_package, 5000);
        m_credentials = scratch + "/credentials.csv";
        std::ofstream csv(m_credentials, std::ios::binary);
        csv << "address,admin_id,admin_pin,remote_pin\n";
        for (int device = 1; device <= kDevices; ++device)
            csv << Address(device) << ",admin,1234,\n";
        csv.close();
        // Recording starts before the frame exists, so every message box of the run is captured,
        // including the one each Setup ends with.
        MessageBox::StartRecording();
        m_frame = std::make_unique<CInstallerDlg>(m_session, m_search);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    }
    void cleanupTestCase()
    {
        m_frame.reset();
        m_session.ClearTables();
    }

    void searchListsFortyDevicesAndTheFileFillsThem()
    {
        vx::test::PageControl<QLineEdit>(m_frame.get(), kPackagePageForm, PackagePageControl::kFilePath)
            ->setText(QString::fromStdString(m_package));
        vx::test::NextButton(m_frame.get())->click();
        // The first search over the lab segment gets up to 60 seconds. The list must exist and no
        // modal window may remain before the rows are read.
        QTRY_VERIFY_WITH_TIMEOUT(List() != nullptr && QApplication::activeModalWidget() == nullptr, 60000);
        QTRY_COMPARE(List()->GetItemCount(), kDevices);
        // Numeric address order: 10.77.1.2 before 10.77.1.10.
        for (int row = 0; row < kDevices; ++row)
            QCOMPARE(List()->GetItemText(row, 1), QString::fromStdString(Address(row + 1)));
        // Importing must show no message box, so any recorded message here fails the test.
        QVERIFY(Page()->ImportCredentials(QString::fromStdString(m_credentials)));
        QVERIFY(MessageBox::TakeRecorded().isEmpty());
        for (int row = 0; row < kDevices; ++row) {
            QCOMPARE(List()->GetItemText(row, CPrinterListView::kColumnAdminId), QStringLiteral("admin"));
            // The PIN column shows eight asterisks although the PIN 1234 has four characters.
            QCOMPARE(List()->GetItemText(row, CPrinterListView::kColumnAdminPin), QStringLiteral("********"));
        }
    }

    void setupInstallsOnEveryDevice()
    {
        QCOMPARE(RunSetup(), QStringLiteral("Setup succeed."));
        for (int device = 1; device <= kDevices; ++device) {
            // Each simulator's record holds the SHA-256 of the package it received, which must
            // equal the digest of the file written in initTestCase.
            const Json::Value record = Record(Address(device));
            QCOMPARE(QString::fromStdString(record["package"]["sha256"].asString()),
                     QString::fromStdString(m_packageSha));
        }
    }

    void theTwoThatFailedAreRetriedAlone()
    {
        // All forty devices are still checked, so this Setup reaches every device and fails on the
        // two whose second log-in is dropped. The comparison is exact, including the order in
        // which the message lists them.
        QCOMPARE(RunSetup(),
                 QStringLiteral("Failed to connect to the following device(s):\n"
                                "Vx-Device (10.77.1.33)\n"
                                "Vx-Device (10.77.1.7)"));
        CheckOnlyTheDevicesThatFailed();
        QCOMPARE(List()->GetCheckedCount(), 2);
        // Log-in requests per device are saved before the retry, so the checks below can tell
        // which devices were asked again.
        for (int device = 1; device <= kDevices; ++device)
            m_logins[device] = CountCommands(Record(Address(device)), "getAuthCredential");
        QVERIFY(List()->GetCheck(kBroken[0] - 1) && List()->GetCheck(kBroken[1] - 1));

        QCOMPARE(RunSetup(), QStringLiteral("Setup succeed."));
        // After the retry, the session's selection holds only the two retried devices.
        QCOMPARE(m_session.SelectionTable.size(), std::size_t(2));
        for (int device = 1; device <= kDevices; ++device) {
            const Json::Value record = Record(Address(device));
            // Only the two were asked again.
            QCOMPARE(CountCommands(record, "getAuthCredential") > m_logins[device], IsBroken(device));
            QCOMPARE(QString::fromStdString(record["package"]["sha256"].asString()),
                     QString::fromStdString(m_packageSha));
        }
    }

private:
    CPrinterListView* List() const
    {
        return vx::test::PageControl<CPrinterListView>(m_frame.get(), kDevicePageForm, DevicePageControl::kDeviceList);
    }
    InstallPage* Page() const { return m_frame->findChild<InstallPage*>(); }

    // Setup, and the text of the message that ends the run.
    QString RunSetup()
    {
        vx::test::NextButton(m_frame.get())->click();
        // On failure the QTRY macro makes a bare return from the function it runs in, which a
        // QString-returning function cannot do, so it runs inside a void lambda. On a timeout the
        // recorded list may be empty, and an empty text is returned.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(MessageBox::Recorded().size(), 1, 120000); }();
        const auto shown = MessageBox::TakeRecorded();
        return shown.isEmpty() ? QString() : shown[0].text;
    }
    void CheckOnlyTheDevicesThatFailed()
    {
        // The timer is started before the context menu is requested, so it fires while the menu is
        // up even if opening it blocks. It then closes the menu and triggers the checkFailed
        // action.
        QTimer::singleShot(50, this, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QAction* action = menu->findChild<QAction*>(QStringLiteral("checkFailed"));
                menu->close();
                if (action != nullptr)
                    action->trigger();
            }
        });
        // Emitting the signal directly requests the menu at a point inside the list without a real
        // right click.
        emit List()->customContextMenuRequested(QPoint(5, 5));
        // The wait covers the 50 ms timer and the action it triggers.
        QTest::qWait(100);
    }

    InstallerSession m_session;
    BroadcastDeviceSearch m_search;
    std::unique_ptr<CInstallerDlg> m_frame;
    std::string m_package;
    std::string m_packageSha;
    std::string m_credentials;
    int m_logins[kDevices + 1] = {};  // getAuthCredential requests per device so far
};

int main(int argc, char* argv[])
{
    // The outer run only prepares the lab and returns the inner run's exit code.
    if (!vx::lab::InLabToolNamespace())
        return RunInLab(argc, argv);
    CInstallerApp::TakeCodePage();
    QApplication application(argc, argv);
    WizardFortyLabTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WizardFortyLabTest.moc"
