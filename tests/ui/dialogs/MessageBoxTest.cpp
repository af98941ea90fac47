// The one message-box function: caption, one OK button, icons, details,
// the recording hook and the standard-error echo.
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>
#include <unistd.h>

#include "foundation/StringTable.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/forms/UiStrings.h"

// Both Language and the icon enum are registered so they can be test-data columns and QFETCH
// types.
Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(MessageBox::Icon)

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void recordsInsteadOfShowing_data();
    void recordsInsteadOfShowing();
    void shownBoxHasOneOkButton_data();
    void shownBoxHasOneOkButton();
    void echoesToStandardError();
    void boxIsWideEnoughForItsCaption_data();
    void boxIsWideEnoughForItsCaption();
    void searchTextSpellsPleaseWaitRight();
    void showDetailsOpensTheCallersBoxAndKeepsTheMessage();
};

// Runs after every test function, failed or not, so recording, the standard-error echo and the
// language set by one test do not carry into the next.
void MessageBoxTest::cleanup()
{
    MessageBox::StopRecording();
    MessageBox::SetEchoToStandardError(false);
    SetUiLanguage(Language::English);
}

void MessageBoxTest::recordsInsteadOfShowing_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("succeed");
    QTest::newRow("English") << Language::English << "Install Tool"
                             << "Setup succeed.";
    QTest::newRow("Chinese") << Language::SimplifiedChinese << "安装工具"
                             << "安装成功。";
}

void MessageBoxTest::recordsInsteadOfShowing()
{
    QFETCH(Language, language);
    QFETCH(QString, caption);
    QFETCH(QString, succeed);
    SetUiLanguage(language);
    MessageBox::StartRecording();
    // While recording, no box is shown and no modal loop runs. Each call is stored with the
    // caption of the current language, so three boxes can be checked without closing any.
    MessageBox::ShowString(nullptr, IDS_SETUP_SUCCEED, MessageBox::Icon::Information);
    MessageBox::Show(nullptr, QStringLiteral("line 1\nline 2"), MessageBox::Icon::Error, QStringLiteral("details"));
    // No icon is given here; the check on the third record expects the default to be Error.
    MessageBox::ShowString(nullptr, IDS_SELECT_DEVICES);
    // TakeRecorded hands over the list and empties it, which the final check on Recorded()
    // confirms.
    const QList<MessageBox::Shown> shown = MessageBox::TakeRecorded();
    QCOMPARE(shown.size(), 3);
    for (const MessageBox::Shown& box : shown)
        QCOMPARE(box.caption, caption);
    QCOMPARE(shown[0].text, succeed);
    QCOMPARE(shown[0].icon, MessageBox::Icon::Information);
    QCOMPARE(shown[1].text, QStringLiteral("line 1\nline 2"));
    QCOMPARE(shown[1].details, QStringLiteral("details"));
    QCOMPARE(shown[2].icon, MessageBox::Icon::Error);
    // The expected text is looked up with the language passed explicitly, so it comes straight
    // from the string table for that language.
    QCOMPARE(shown[2].text, UiString(IDS_SELECT_DEVICES, language));
    QVERIFY(shown[2].details.isEmpty());
    QVERIFY(MessageBox::Recorded().isEmpty());
}

void MessageBoxTest::shownBoxHasOneOkButton_data()
{
    QTest::addColumn<MessageBox::Icon>("icon");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("expectedIcon");
    QTest::newRow("error") << MessageBox::Icon::Error << QString() << int(QMessageBox::Critical);
    QTest::newRow("information") << MessageBox::Icon::Information << QString() << int(QMessageBox::Information);
    QTest::newRow("with details") << MessageBox::Icon::Error << QStringLiteral("10.0.0.9  Office-2  4")
                                  << int(QMessageBox::Critical);
}

void MessageBoxTest::shownBoxHasOneOkButton()
{
    QFETCH(MessageBox::Icon, icon);
    QFETCH(QString, details);
    QFETCH(int, expectedIcon);
    // Show runs the box modally and blocks. The timer copies what it sees into this struct from
    // inside the modal loop, and the checks run after Show returns.
    struct {
        QString title, text, detailed;
        int icon = -1, buttons = 0, rowButtons = 0;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
    } seen;
    // Inspect the box once it is on show, then close it with Enter.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until the box is on show there is no visible modal box, so the timer keeps polling every
        // 5 ms.
        if (box == nullptr || !box->isVisible())
            return;
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = int(box->icon());
        // One answer button; with details the box adds "Show Details...".
        for (QAbstractButton* button : box->buttons()) {
            // "Show Details..." is not a standard button, so it yields NoButton and is left out of
            // the count; only the answer button is counted.
            if (box->standardButton(button) != QMessageBox::NoButton) {
                ++seen.buttons;
                seen.button = box->standardButton(button);
            }
        }
        seen.detailed = box->detailedText();
        // "Show Details..." is a second button of the box's button row.
        seen.rowButtons = int(box->findChild<QDialogButtonBox*>()->buttons().size());
        // Return triggers the default OK button, which closes the box and lets Show return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    MessageBox::Show(nullptr, QStringLiteral("Setup failed."), icon, details);
    QCOMPARE(seen.title, QStringLiteral("Install Tool"));
    QCOMPARE(seen.text, QStringLiteral("Setup failed."));
    QCOMPARE(seen.icon, expectedIcon);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.button, QMessageBox::Ok);
    QCOMPARE(seen.detailed, details);
    // One button in the row without details, or two when "Show Details..." is added.
    QCOMPARE(seen.rowButtons, details.isEmpty() ? 1 : 2);
}

void MessageBoxTest::echoesToStandardError()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Output buffered before the redirect is flushed to the real standard error, so it does not
    // end up in the capture file.
    fflush(stderr);
    // A copy of the original standard error is kept so that dup2 can restore it afterwards; the
    // copy is then closed.
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    MessageBox::SetEchoToStandardError(true);
    // Recording keeps the boxes from being shown, yet the echo still writes a line for each one.
    MessageBox::StartRecording();
    MessageBox::Show(nullptr, QStringLiteral("Failed to connect to the following device(s):\n10.0.0.9"));
    MessageBox::ShowString(nullptr, IDS_SETUP_SUCCEED, MessageBox::Icon::Information);
    // Flushed again before stderr is restored, so the echoed lines reach the capture file and not
    // the terminal.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    const QString text = QString::fromUtf8(capture.readAll());
    // The message's newline is written as the two characters backslash and n, so each box takes
    // exactly one line. The icon name is given in parentheses, and the default icon shows as
    // "error".
    QCOMPARE(text,
             QStringLiteral("vxinstall: message box (error): Failed to connect to the following device(s):\\n10.0.0.9\n"
                            "vxinstall: message box (information): Setup succeed.\n"));
}

void MessageBoxTest::boxIsWideEnoughForItsCaption_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("English") << Language::English;
    QTest::newRow("Chinese") << Language::SimplifiedChinese;
}

// The shortest texts the wizard shows: the box still has room for the whole
// caption next to the window's icon and buttons.
void MessageBoxTest::boxIsWideEnoughForItsCaption()
{
    QFETCH(Language, language);
    SetUiLanguage(language);
    for (int id : {IDS_SETUP_FAILED, IDS_SETUP_SUCCEED, IDS_INPUT_IP}) {
        MessageBox::Shown shown;
        shown.caption = UiString(IDS_APP_TITLE);
        shown.text = UiString(id);
        // Build makes the box without running it, so it can be shown and measured without a modal
        // loop.
        const std::unique_ptr<QMessageBox> box = MessageBox::Build(nullptr, shown);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // The QMdiSubWindowTitleBar font is the measure for the caption, made bold as the wider of
        // the two cases.
        QFont title = QApplication::font("QMdiSubWindowTitleBar");
        title.setBold(true);
        const QFontMetrics metrics(title);
        // Room for the caption plus four line heights for the window icon and buttons: a caption
        // 120 px wide in a font 18 px high needs 120 + 72 = 192 px.
        const int needed = metrics.horizontalAdvance(shown.caption) + 4 * metrics.height();
        QVERIFY2(box->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(needed)));
        // TitleWidth is given the font without bold, and the box must be at least that wide as
        // well.
        QVERIFY(box->width() >= MessageBox::TitleWidth(shown.caption, QApplication::font("QMdiSubWindowTitleBar")));
    }
}

void MessageBoxTest::searchTextSpellsPleaseWaitRight()
{
    // Compared exactly, with the full-width comma and all six dots.
    QCOMPARE(UiString(IDS_SEARCHING, Language::SimplifiedChinese), QStringLiteral("正在搜索，请稍候......"));
}

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"

// With a details box of its own, "Show Details..." opens it over the
// message, which stays until OK; the text details stay out of the box.
void MessageBoxTest::showDetailsOpensTheCallersBoxAndKeepsTheMessage()
{
    SetUiLanguage(Language::SimplifiedChinese);
    // The details callback stores the widget it is handed as parent. If it stays null, the
    // callback never ran.
    QWidget* opener = nullptr;
    bool stillShown = false;
    QString label;
    // Starts non-empty, so an empty value at the end shows that the box's detailed text was read
    // and found empty.
    QString detailed = QStringLiteral("unset");
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        poll.stop();
        // The box is looked up by this object name, which it carries when a details callback is
        // given.
        auto* button = box->findChild<QPushButton*>(QStringLiteral("showDetails"));
        QVERIFY(button != nullptr);
        label = button->text();
        detailed = box->detailedText();
        // The check right after the click shows whether the message box is still visible and still
        // the active modal widget once its details were asked for.
        button->click();
        stillShown = box->isVisible() && QApplication::activeModalWidget() == box;
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    // This lambda plays the caller's details box: it only records the parent it receives.
    MessageBox::Show(nullptr, QStringLiteral("x"), MessageBox::Icon::Error, QStringLiteral("text details"),
                     [&opener](QWidget* parent) { opener = parent; });
    QVERIFY(opener != nullptr);
    QVERIFY(stillShown);
    // The Chinese label, with &D as its keyboard accelerator.
    QCOMPARE(label, QStringLiteral("显示详情(&D)..."));
    QVERIFY(detailed.isEmpty());
}
