// The details box of a Setup run: one device a line in words, in both
// languages, and "Save..." writing the command line's report.
#include <QDialog>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "harness/TempDir.h"
#include "jobs/DeviceOutcomeRow.h"
#include "jobs/InstallReport.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/SetupDetailsDlg.h"
#include "ui/forms/UiStrings.h"

// Language is registered so it can be a column of test data.
Q_DECLARE_METATYPE(Language)

namespace {

// Returns the whole file as bytes, so the comparison with the formatted report sees every
// character, line ends included. A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A succeeded device, one that refused the PIN after an installation ran,
// one whose service never answered (with a cause) and a name that a
// spreadsheet would run.
std::vector<DeviceOutcomeRow> SampleOutcomes()
{
    DeviceOutcomeRow ok;
    ok.address = *Ipv4Address::Parse("10.77.1.2");
    ok.deviceName = "Sales-2";
    ok.status = STATUS_SUCCEEDED;
    ok.installRan = true;
    DeviceOutcomeRow refused;
    refused.address = *Ipv4Address::Parse("10.77.1.10");
    // A name starting with "=" would be run as a formula by a spreadsheet. The saved report is
    // expected to carry it with an apostrophe in front.
    refused.deviceName = "=HYPERLINK(\"x\")";
    refused.status = STATUS_AUTH_FAILED;
    refused.installRan = true;
    // Install result 1 is quoted in the row's worded message, as "(install result 1)" in English.
    refused.installResult = static_cast<InstallResult>(1);
    // No device name is set, so the table shows "-" for it. In English, both the cause kind and
    // the detail read "connection refused".
    DeviceOutcomeRow silent;
    silent.address = *Ipv4Address::Parse("10.77.1.19");
    silent.status = STATUS_CONNECT_FAILED;
    silent.cause.kind = FailureKind::Refused;
    silent.detail = "connection refused";
    return {ok, refused, silent};
}

std::vector<ReportRow> SampleRows(Language language)
{
    // The wording's language picks the words of each row's message and cause, so the Chinese rows
    // differ from the English ones only in those columns.
    RowWording wording;
    wording.language = language;
    std::vector<ReportRow> rows;
    for (const DeviceOutcomeRow& row : SampleOutcomes())
        rows.push_back(DeviceRow(row, nullptr, wording));
    return rows;
}

}  // namespace

class SetupDetailsDlgTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::StartRecording(); }
    void cleanup()
    {
        MessageBox::StopRecording();
        SetUiLanguage(Language::English);
    }

    void oneDeviceALineInWords_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QStringList>("refused");  // the second row's cells
        QTest::addColumn<QString>("cause");        // the third row's cause
        QTest::newRow("English") << Language::English
                                 << QStringList {"10.77.1.10", "=HYPERLINK(\"x\")", "STATUS_AUTH_FAILED",
                                                 "administrator ID or PINs rejected (install result 1)", ""}
                                 << "connection refused";
        QTest::newRow("Chinese") << Language::SimplifiedChinese
                                 << QStringList {"10.77.1.10", "=HYPERLINK(\"x\")", "STATUS_AUTH_FAILED",
                                                 "管理员识别码或 PIN 被拒绝（安装结果 1）", ""}
                                 << "连接被拒绝";
    }
    void oneDeviceALineInWords()
    {
        QFETCH(Language, language);
        QFETCH(QStringList, refused);
        QFETCH(QString, cause);
        SetUiLanguage(language);
        // The empty list names no input files. The save tests pass the package there so that a
        // report cannot overwrite it.
        SetupDetailsDlg details(SampleRows(language), {});
        details.show();
        QVERIFY(QTest::qWaitForWindowExposed(&details));
        // Row 1 is the refused device. Its last cell, the cause, is empty because that row has
        // none set.
        QTableWidget* table = details.Table();
        QCOMPARE(table->rowCount(), 3);
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(1, column)->text();
        QCOMPARE(cells, refused);
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("-"));
        // Column 4 holds the cause. In Chinese it is worded from the failure kind, not copied from
        // the English detail text.
        QCOMPARE(table->item(2, 4)->text(), cause);
        QCOMPARE(table->horizontalHeaderItem(4)->text(), UiString(IDS_DETAILS_CAUSE));
        // Every line whole: nothing to scroll sideways unless the screen is
        // too narrow, and then the box can grow.
        const int screenWidth = details.screen()->availableGeometry().width();
        // Either there is no sideways scroll range, or the box already takes at least 90% of the
        // screen: on a 1920-pixel screen that is 1728 pixels.
        QVERIFY(table->horizontalScrollBar()->maximum() == 0 || details.width() >= screenWidth * 9 / 10);
        // Once the box is widened to 2000 pixels the scroll range must drop to zero. QTRY_COMPARE
        // waits because the new layout arrives through events.
        details.resize(2000, details.height());
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                QVERIFY(table->columnWidth(column) >
                        table->fontMetrics().horizontalAdvance(table->item(row, column)->text()));
        // The size grip lets the user enlarge the box when the screen was too narrow for it.
        QVERIFY(details.isSizeGripEnabled());
    }

    // "Save..." writes what the command line's report would hold for the
    // same rows, neutralised cells included, and leaves no .partial file.
    void saveWritesTheCommandLinesReport()
    {
        vx::test::TempDir dir("vxdetails");
        const std::vector<ReportRow> rows = SampleRows(Language::English);
        // Writes a file with the content "package" and returns its path; it is the run's input
        // file.
        const std::string package = dir.Write("orvanta.bin", "package");
        SetupDetailsDlg details(rows, {package});
        const std::string path = dir.File("report.csv");
        QVERIFY(details.SaveReport(QString::fromStdString(path)));
        const std::string text = ReadAll(path);
        // The saved bytes must equal FormatInstallReport for the same rows.
        QCOMPARE(text, FormatInstallReport(rows));
        // rfind at position 0 can only match at the start, so the header must be the first line
        // and end with CR LF.
        QVERIFY(text.rfind("address,device_name,status,status_name,message,detail\r\n", 0) == 0);
        QVERIFY(text.find("'=HYPERLINK") != std::string::npos);
        // The detail is the last field of the line for the device whose service never answered.
        QVERIFY(text.find(",connection refused\r\n") != std::string::npos);
        struct stat info {};
        // stat failing means no file by that name is left.
        QVERIFY(::stat((path + ".partial").c_str(), &info) != 0);
        // A successful save shows no message box; init turned recording on, so any box would
        // appear here.
        QVERIFY(MessageBox::TakeRecorded().isEmpty());
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("target");  // in the temporary folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("the package") << "orvanta.bin"
                                     << "an input of this run";
        QTest::newRow("a folder") << "folder"
                                  << "folder";
        QTest::newRow("no such folder") << "missing/report.csv"
                                        << "missing";
    }
    void saveRefusals()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        vx::test::TempDir dir("vxdetails");
        const std::string package = dir.Write("orvanta.bin", "package");
        ::mkdir(dir.File("folder").c_str(), 0700);
        SetupDetailsDlg details(SampleRows(Language::English), {package});
        // Each target must be refused, with SaveReport returning false.
        QVERIFY(!details.SaveReport(QString::fromStdString(dir.File(target.toStdString()))));
        const QList<MessageBox::Shown> shown = MessageBox::TakeRecorded();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("The report was not saved.\n")), qPrintable(shown[0].text));
        // The row's reason word must appear in the recorded message, after the fixed first line.
        QVERIFY2(shown[0].text.contains(reason), qPrintable(shown[0].text));
        // The package keeps its content, so a refused save over it wrote nothing.
        QCOMPARE(ReadAll(package), std::string("package"));
    }
};

QTEST_MAIN(SetupDetailsDlgTest)
#include "SetupDetailsDlgTest.moc"
