#pragma once
// The one way the wizard shows a message box: the application title (string
// 57344) as caption, one OK button, the error icon (the information icon for
// "Setup succeed."), and optionally details: either a text behind the
// platform's details button, or a "Show Details..." button that opens a box
// of the caller's own while the message stays. Every box is at least wide enough for its
// caption in the title bar, however short its text.
//
// Test hook, in the manner of KeePassXC's MessageBox::setNextAnswer: while
// recording, boxes are recorded (caption, text, details, icon) instead of
// shown, and Show returns at once as if OK had been pressed.
// After SetEchoToStandardError(true) each box is also written to standard
// error as one line "vxinstall: message box (<icon>): <text>", the text's
// line breaks as "\n", for smoke runs of the wizard (vxinstall-autopilot).
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QFont;
class QMessageBox;
class QWidget;

class MessageBox {
public:
    enum class Icon { Error, Information };

    struct Shown {
        QString caption;
        QString text;
        QString details;
        Icon icon = Icon::Error;
        // When set, "Show Details..." calls it with the message box as
        // parent, and details stays out of the box (it is still recorded).
        std::function<void(QWidget*)> openDetails;
    };

    static void Show(QWidget* parent, const QString& text, Icon icon = Icon::Error, const QString& details = QString(),
                     const std::function<void(QWidget*)>& openDetails = {});
    // The text of a string id in the wizard's language.
    static void ShowString(QWidget* parent, int stringId, Icon icon = Icon::Error);

    static void StartRecording();
    static void StopRecording();  // also forgets what was recorded
    static QList<Shown> Recorded();
    static QList<Shown> TakeRecorded();

    static void SetEchoToStandardError(bool echo);

    // The box Show runs, built but not shown.
    static std::unique_ptr<QMessageBox> Build(QWidget* parent, const Shown& shown);
    // The width a window needs for a caption in its title bar: the text in
    // the title font and room for the window icon and buttons.
    static int TitleWidth(const QString& caption, const QFont& font);
};
