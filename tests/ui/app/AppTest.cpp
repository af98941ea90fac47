// Start-up: the language from the locale, Qt's own texts in Chinese, and the
// code page taken before the toolkit switches the locale to UTF-8.
#include <langinfo.h>

#include <clocale>

#include <QApplication>
#include <QTranslator>
#include <QtTest>
#include <cstdlib>

#include "platform/CodePage.h"
#include "ui/app/CInstallerApp.h"
#include "ui/forms/UiStrings.h"

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void languageFollowsTheFirstSetLocaleVariable_data()
    {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("LANG zh_CN") << ""
                                    << ""
                                    << "zh_CN.UTF-8" << true;
        QTest::newRow("LANG en_US") << ""
                                    << ""
                                    << "en_US.UTF-8" << false;
        QTest::newRow("LC_MESSAGES before LANG") << ""
                                                 << "zh_CN.GB18030"
                                                 << "en_US.UTF-8" << true;
        QTest::newRow("LC_ALL before all") << "C"
                                           << "zh_CN.UTF-8"
                                           << "zh_CN.UTF-8" << false;
        QTest::newRow("zh_TW is English") << ""
                                          << ""
                                          << "zh_TW.UTF-8" << false;
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "" << false;
    }
    void languageFollowsTheFirstSetLocaleVariable()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(bool, chinese);
        const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
        qputenv("LC_ALL", lcAll.toUtf8());
        qputenv("LC_MESSAGES", lcMessages.toUtf8());
        qputenv("LANG", lang.toUtf8());
        const Language expected = chinese ? Language::SimplifiedChinese : Language::English;
        {
            CInstallerApp app;
            QCOMPARE(app.GetLanguage(), expected);
            QCOMPARE(UiLanguage(), expected);
        }
        qputenv("LC_ALL", saved[0]);
        qputenv("LC_MESSAGES", saved[1]);
        qputenv("LANG", saved[2]);
        SetUiLanguage(Language::English);
    }

    void qtTextsAreTranslatedInChinese()
    {
        QTranslator english;
        QVERIFY(!CInstallerApp::LoadQtTranslation(english, Language::English));
        QTranslator chinese;
        QVERIFY(CInstallerApp::LoadQtTranslation(chinese, Language::SimplifiedChinese));
        QCoreApplication::installTranslator(&chinese);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QCoreApplication::removeTranslator(&chinese);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    }

    // main() ran in the C locale. Qt 6 switches such a locale's LC_CTYPE to
    // UTF-8 when the application starts (from 6.5; Debian's 6.4 does not, so
    // the switch is made here as well): credentials are still converted with
    // the locale's own ASCII set, as the command line converts them.
    void codePageIsTheOneBeforeTheToolkit()
    {
        const QByteArray saved = setlocale(LC_CTYPE, nullptr);
        QVERIFY(setlocale(LC_CTYPE, "C.UTF-8") != nullptr);
        QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
        QCOMPARE(QString::fromStdString(CodePageCharset(CODE_PAGE_ANSI)), QStringLiteral("ANSI_X3.4-1968"));
        std::string narrow;
        QVERIFY(WideToMultiByte(CODE_PAGE_ANSI, u"P\u00e4ss", narrow));
        setlocale(LC_CTYPE, saved.constData());
        QCOMPARE(QByteArray::fromStdString(narrow), QByteArray("P?ss"));
    }

    void versionText() { QCOMPARE(QByteArray(CInstallerApp::VersionText()), QByteArray("vxinstall 1.0.0.0")); }
};

int main(int argc, char* argv[])
{
    // As vxinstall's main does, in a locale whose character set is not UTF-8.
    setenv("LC_ALL", "C", 1);
    CInstallerApp::TakeCodePage();
    QApplication application(argc, argv);
    AppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppTest.moc"
