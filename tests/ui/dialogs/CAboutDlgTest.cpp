// The About box: its lines in both languages, and Close.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "ui/dialogs/CAboutDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"

// Language is registered as a metatype so it can be a column of test data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Language)

class CAboutDlgTest : public QObject {
    Q_OBJECT
private slots:
    void linesAndClose_data();
    void linesAndClose();
};

void CAboutDlgTest::linesAndClose_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("product");
    QTest::newRow("English") << Language::English << "About"
                             << "Vx Install Tool for Orvanta";
    QTest::newRow("Chinese") << Language::SimplifiedChinese << "关于"
                             << "Orvanta Vx 安装工具";
}

void CAboutDlgTest::linesAndClose()
{
    QFETCH(Language, language);
    QFETCH(QString, caption);
    QFETCH(QString, product);
    SetUiLanguage(language);
    // Each language is closed three ways, with a fresh dialog each round: key 0 stands for a mouse
    // click on Close, the others for pressing Return and Escape.
    for (int key : {0, int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        CAboutDlg dialog;
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("product"))->text(), product);
        auto* legal = dialog.findChild<QLabel*>(QStringLiteral("legal"));
        QVERIFY(!legal->text().isEmpty());
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("maker"))->text().isEmpty());
        auto* close = FindControl<QPushButton>(&dialog, AboutControl::kClose);
        QVERIFY(close != nullptr);
        // The zero-delay timer fires only once exec has started the modal loop, so the click or
        // key reaches a dialog that is on show.
        QTimer::singleShot(0, [&] {
            if (key == 0)
                QTest::mouseClick(close, Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key(key));
        });
        // The guard ends the dialog with -1 after 3 seconds.
        QTimer::singleShot(3000, &dialog, [&] { dialog.done(-1); });  // never hang
        const int code = dialog.exec();
        // -1 can only come from the guard, so any other code means Close, Return or Escape ended
        // the dialog.
        QVERIFY2(code != -1, "the About box did not close");
    }
}

QTEST_MAIN(CAboutDlgTest)
#include "CAboutDlgTest.moc"
