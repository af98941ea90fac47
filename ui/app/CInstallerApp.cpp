/*
 * Runs the installer process: the constructor picks the interface language and applies it to our
 * strings, and InitInstance builds the QApplication, loads Qt's matching translation and the
 * settings, and then runs the modal wizard frame with SNMP started around it. Clean-up goes in
 * reverse: companion, SNMP, session tables, then the frame, all before the QApplication leaves
 * scope. An unsupported platform ends at once with status 1, after the tables are cleared.
 */
#include "ui/app/CInstallerApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "discovery/SnmpLookup.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/ProductVersion.h"
#include "foundation/Settings.h"
#include "platform/CodePage.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/forms/UiStrings.h"
#include "ui/services/BroadcastDeviceSearch.h"
#include "ui/wizard/CInstallerDlg.h"

CInstallerApp::CInstallerApp() : m_language(DetectUserLanguage())
{
    SetUiLanguage(m_language);
}

CInstallerApp::~CInstallerApp() = default;

void CInstallerApp::TakeCodePage()
{
    InitLocale();
    PinAnsiCodePage();
}

bool CInstallerApp::LoadQtTranslation(QTranslator& translator, Language language)
{
    // Only Simplified Chinese has a Qt translation to load; every other language returns false
    // without touching translator.
    if (language != Language::SimplifiedChinese)
        return false;
    return translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

const char* CInstallerApp::VersionText()
{
    // Built once on the first call; being static, the returned pointer stays valid for the rest of
    // the process.
    static const std::string text = std::string("vxinstall ") + kProductVersion;
    return text.c_str();
}

int CInstallerApp::InitInstance(int& argc, char** argv, const FrameCompanion& companion)
{
    // The toolkit's own initialisation; its texts (message box buttons, the
    // file dialog, edit menus) in the same language as ours.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vxinstall"));
    QApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("vxinstall"));
    // Declared after application and kept until return, so the installed translator's address
    // stays valid while the toolkit runs.
    QTranslator qtTranslator;
    if (LoadQtTranslation(qtTranslator, m_language))
        QApplication::installTranslator(&qtTranslator);

    LoadSettings();

    // Sockets need no start-up on this platform, so message 103 has no cause.

    if (!IsSupportedWindowsVersion()) {
        m_session.ClearTables();
        return 1;
    }

    // Declared before the frame, so it outlives it.
    BroadcastDeviceSearch search;
    auto frame = std::make_unique<CInstallerDlg>(m_session, search);
    // Made only when a companion is given, and only after the frame exists.
    std::unique_ptr<QObject> beside = companion ? companion(*frame) : nullptr;
    StartSnmp();
    frame->exec();
    // The companion goes first, before SNMP clean-up and before the frame it was made for.
    beside.reset();
    SnmpCleanup();
    m_session.ClearTables();
    frame.reset();
    return 0;
}
