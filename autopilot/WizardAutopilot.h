#pragma once
// Drives the real wizard from a script, for the smoke run of the program
// and for the screenshots (scripts/screenshots). It lives only in the
// program vxinstall-autopilot, which is never installed.
//
// The script has one step per line ('#' starts a comment). Each step waits
// (at most 120 s) until the wizard is ready for it, then acts:
//   package PATH            types PATH into the package page's path box
//   next | back             presses Next/Setup or Back
//   wait-devices N          the device page has searched and lists N rows or more
//   cell ROW id|pin|remote TEXT
//                           double-clicks the cell and types TEXT into its editor
//   untick ROW              unticks a row of the device list
//   list-home               scrolls the device list to its first row, nothing selected
//   ip-mode | found-mode    chooses the device page's mode
//   address A.B.C.D         fills the address control
//   box id|pin|remote TEXT  types TEXT into a box of IP-address mode and leaves it
//   wait-progress [N]       the progress dialog is up (and counts N or more finished)
//   wait-message            a message box is up
//   import PATH             reads a credentials CSV into the device list
//   bulk-credentials        opens the dialog of credentials for the ticked rows
//   maximize | restore      maximises the frame or gives it its normal size
//   wait-dialog NAME        a dialog of that object name is up
//   type NAME TEXT          types TEXT into the line edit NAME of the dialog that is up
//   close-dialog            closes the dialog that is up (not a message box)
//   show-details            presses "Show Details..." in the message box
//   screenshot FILE         saves the frame with the dialog over it as PNG
//   dismiss                 presses OK in the message box
//   sleep MS                waits
//   close                   closes the frame (the program then ends)
// A step that cannot be done in time ends the program with status 3 and a
// line on standard error.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class CInstallerDlg;
class InstallPage;

class WizardAutopilot : public QObject {
    Q_OBJECT
public:
    // The autopilot for the script in the file at path. A script that
    // cannot be read ends the program.
    static std::unique_ptr<WizardAutopilot> FromFile(const QString& path, CInstallerDlg* frame);

    WizardAutopilot(CInstallerDlg* frame, QStringList steps);

private:
    void Tick();
    // True when the step is done; false to try again on the next tick.
    bool RunStep(const QStringList& words);
    [[noreturn]] void Fail(const QString& why);
    // The steps on the device page, once it has searched.
    bool RunDevicePageStep(InstallPage* page, const QStringList& words);
    // wait-dialog, type, close-dialog and show-details.
    bool RunDialogStep(const QStringList& words);
    bool Screenshot(const QString& path);

    CInstallerDlg* m_frame;
    QStringList m_steps;
    int m_next = 0;
    qint64 m_stepStarted = 0;
    qint64 m_sleepUntil = 0;
    QTimer m_timer;
};
