// The wizard at scale factor 2 on one 1280x1024 screen (the program runs
// with QT_SCALE_FACTOR=2 and an offscreen screen of that size, as its
// CMakeLists says): the frame opens within the screen on both pages, in both
// languages, with every text whole; maximised, the first row of the device
// list lies below the list's header.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "jobs/InstallerSession.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui/support/FakeDeviceSearch.h"
#include "ui/support/FormChecks.h"
#include "ui/support/WizardControls.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/wizard/CInstallerDlg.h"

// Runs the wizard under the scaling the test program starts with. It checks that the frame and its
// minimum size fit the screen's available area, and that the device list keeps its first row in
// view across maximising and restoring. initTestCase confirms the scaling before any test and
// gives m_search forty devices. Every test then opens a fresh frame through OpenWizard, and
// cleanup drops it. m_search is kept for the whole run, so OpenWizard tracks its cumulative run
// count in m_runs.
Q_DECLARE_METATYPE(Language)

class ScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A 1280x1024 screen at device pixel ratio 2 is 640x512 in logical pixels, which is what
        // Qt reports. These three checks confirm the environment before any test relies on it.
        QCOMPARE(QGuiApplication::screens().size(), 1);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(640, 512));
        for (int i = 1; i <= 40; ++i)
            m_search.devices.push_back({QStringLiteral("10.0.0.%1").arg(i).toStdU16String()});
    }
    void cleanup()
    {
        m_frame.reset();
        m_session.ClearTables();
    }

    void theFrameFitsTheScreen_data()
    {
        QTest::addColumn<Language>("language");
        QTest::newRow("English") << Language::English;
        QTest::newRow("Chinese") << Language::SimplifiedChinese;
    }
    void theFrameFitsTheScreen()
    {
        QFETCH(Language, language);
        OpenWizard(language);
        // availableSize excludes the areas the platform reserves, so the frame must fit within
        // what a window can actually use.
        const QSize screen = QGuiApplication::primaryScreen()->availableSize();
        for (bool devicePage : {true, false}) {
            if (!devicePage)
                m_frame->GoBack();
            QVERIFY2(m_frame->width() <= screen.width() && m_frame->height() <= screen.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(m_frame->width()).arg(m_frame->height())));
            QVERIFY(m_frame->minimumWidth() <= screen.width() && m_frame->minimumHeight() <= screen.height());
            const QStringList faults = vx::test::LayoutFaults(m_frame.get());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
        }
    }

    void theFirstRowShowsWhenMaximised()
    {
        OpenWizard(Language::English);
        auto* list =
            vx::test::PageControl<CPrinterListView>(m_frame.get(), kDevicePageForm, DevicePageControl::kDeviceList);
        QTRY_COMPARE(list->GetItemCount(), 40);
        // Two rounds check that maximising again after a restore still lays out the list the same
        // way.
        for (int round = 0; round < 2; ++round) {
            m_frame->showMaximized();
            QTRY_VERIFY(m_frame->isMaximized());
            QTRY_COMPARE(m_frame->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
            // A short wait lets the layout events posted by the state change run before the row's
            // position is read.
            QTest::qWait(50);
            QVERIFY(RowZeroShows(list));
            const QStringList faults = vx::test::LayoutFaults(m_frame.get());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
            m_frame->showNormal();
            QTRY_VERIFY(!m_frame->isMaximized());
            QTest::qWait(50);
            QVERIFY(RowZeroShows(list));
        }
    }

private:
    // Row 0 lies inside the list's viewport, and the viewport below the
    // header.
    static bool RowZeroShows(const CPrinterListView* list)
    {
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // Both conditions hold only if row 0 is inside the viewport and the viewport does not
        // overlap the header, so a header drawn over the first row fails.
        return list->viewport()->rect().contains(row) &&
            !list->viewport()->geometry().intersects(list->horizontalHeader()->geometry());
    }

    void OpenWizard(Language language)
    {
        SetUiLanguage(language);
        m_frame = std::make_unique<CInstallerDlg>(m_session, m_search);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        // GoNext(true) starts the first search. After the two data rows of theFrameFitsTheScreen
        // have each searched once, the next OpenWizard waits for run 3.
        m_frame->GoNext(true);
        QTRY_COMPARE(m_search.runs.load(), m_runs + 1);
        ++m_runs;
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    InstallerSession m_session;
    vx::test::FakeDeviceSearch m_search;
    std::unique_ptr<CInstallerDlg> m_frame;
    int m_runs = 0;
};

QTEST_MAIN(ScaleTest)
#include "ScaleTest.moc"
