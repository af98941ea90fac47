#pragma once
// The application object: chooses the language of the user interface when
// it is constructed, then runs start-up, the wizard frame and the clean-up.
//
// The code page that credentials are converted with must be taken before
// the toolkit starts (it switches a non-UTF-8 locale to UTF-8): call
// TakeCodePage() first thing in main, before any QApplication exists.
#include <QObject>
#include <functional>
#include <memory>

#include "foundation/StringTable.h"
#include "jobs/InstallerSession.h"

class CInstallerDlg;
class DeviceSearch;
class QTranslator;

class CInstallerApp {
public:
    CInstallerApp();
    ~CInstallerApp();
    CInstallerApp(const CInstallerApp&) = delete;
    CInstallerApp& operator=(const CInstallerApp&) = delete;

    // The user's locale for the conversions, and its character set kept as
    // the code page for the rest of the process.
    static void TakeCodePage();

    Language GetLanguage() const { return m_language; }

    // Something that lives beside the wizard frame while it runs (made
    // after the frame, gone before it), for programs built on the wizard.
    using FrameCompanion = std::function<std::unique_ptr<QObject>(CInstallerDlg& frame)>;

    // Start-up, the modal wizard and the clean-up; the process's exit
    // status. argc and argv go to QApplication.
    int InitInstance(int& argc, char** argv, const FrameCompanion& companion = {});

    // Loads Qt's own texts (message box buttons, the file dialog, edit menus)
    // for the language into translator; false for English or when Qt's
    // translation is not installed.
    static bool LoadQtTranslation(QTranslator& translator, Language language);

    // "vxinstall " and the product version.
    static const char* VersionText();

private:
    Language m_language;
    InstallerSession m_session;
};
