// The five dialog templates in both languages: texts, geometry through the
// dialog-unit converter, tab order, buddies, states and the styles that
// differ between MFC and Qt.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>

#include "foundation/StringTable.h"
#include "ui/templates/DialogTemplate.h"
#include "ui/templates/DialogUnits.h"
#include "ui/templates/TemplateBuilder.h"
#include "ui/templates/UiStrings.h"
#include "ui/widgets/Ipv4AddressEdit.h"

// Registers Language as a metatype so that QTest::addColumn and QFETCH can carry it as a column
// type in the data-driven tests below.
Q_DECLARE_METATYPE(Language)

namespace {

// The templates that the per-template tests walk: each is built in each language, and each is
// checked for default push buttons.
const int kTemplateIds[] = {IDD_ABOUTBOX, IDD_INSTALLER_DIALOG, IDD_INITIAL_PAGE, IDD_INSTALL_PAGE, IDD_STATUS_DLG};

QString ControlName(const ControlTemplate& control)
{
    // A control is found by the object name the builder gives it: its id in decimal when the id is
    // not negative, otherwise the template's own name. For example, id 1003 gives "1003", and a
    // control with id -1 is found by its name.
    return control.id >= 0 ? QString::number(control.id) : QString::fromLatin1(control.name);
}

// Object names of the tab stops of a built dialog, in focus-chain order;
// a field of the address control counts as the control.
QStringList TabStops(QWidget* dialog)
{
    // Focus-chain order is the order Tab follows. Starting at the dialog and stopping when the
    // chain comes back to it visits each widget of the chain once.
    QStringList names;
    QWidget* widget = dialog;
    do {
        widget = widget->nextInFocusChain();
        // isHidden rather than isVisible: these dialogs are never shown, so isVisible would be
        // false for every child. Only a widget hidden on purpose, such as the initially hidden
        // Back button, is left out.
        if (widget != dialog && (widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden()) {
            QWidget* control = widget;
            // A field inside the address control is reported under the address control's own name,
            // so the expected list can name the control by its id.
            if (qobject_cast<Ipv4AddressEdit*>(widget->parentWidget()))
                control = widget->parentWidget();
            names << control->objectName();
        }
    } while (widget != dialog);
    return names;
}

}  // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the table of rows that the
// slot of the same name runs once per row.
class TemplatesTest : public QObject {
    Q_OBJECT
private slots:
    void dialogUnitRounding_data();
    void dialogUnitRounding();
    void horizontalUnitIsTheLetterAverage_data();
    void horizontalUnitIsTheLetterAverage();
    void everyTemplateBuildsInBothLanguages_data();
    void everyTemplateBuildsInBothLanguages();
    void textsOfTheTemplates_data();
    void textsOfTheTemplates();
    void chineseDevicePageMovesControls();
    void tabOrderAndBuddies();
    void statesAndStyles();
    void mnemonicsWorkAsOnWindows();
};

void TemplatesTest::dialogUnitRounding_data()
{
    // baseX and baseY are the pixel values the converter starts from. The expected pixels follow
    // units*baseX/4 across and units*baseY/8 down. For example, 50 units at base 7 and 16 give
    // 87.5 and 100.
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("pixelsX");
    QTest::addColumn<int>("pixelsY");
    // MulDiv rounding: half a pixel rounds away from zero.
    QTest::newRow("zero") << 7 << 16 << 0 << 0 << 0;
    QTest::newRow("one unit") << 6 << 13 << 1 << 2 << 2;           // 1.5 -> 2, 1.625 -> 2
    QTest::newRow("button") << 7 << 16 << 50 << 88 << 100;         // 87.5 -> 88
    QTest::newRow("frame width") << 6 << 13 << 451 << 677 << 733;  // 676.5, 732.875
    QTest::newRow("negative") << 7 << 16 << -3 << -5 << -6;        // -5.25, -6
}

void TemplatesTest::dialogUnitRounding()
{
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(int, units);
    QFETCH(int, pixelsX);
    QFETCH(int, pixelsY);
    // The converter is built straight from the two base values, so the rounding is tested apart
    // from any installed font.
    const DialogUnits converter(baseX, baseY);
    QCOMPARE(converter.ToPixelsX(units), pixelsX);
    QCOMPARE(converter.ToPixelsY(units), pixelsY);
    // A rect converts x and width horizontally and y and height vertically. With units in all four
    // places, the expected rect is (pixelsX, pixelsY, pixelsX, pixelsY).
    QCOMPARE(converter.ToPixels(QRect(units, units, units, units)), QRect(pixelsX, pixelsY, pixelsX, pixelsY));
}

void TemplatesTest::horizontalUnitIsTheLetterAverage_data()
{
    // One row per language, since the dialog font, and with it the size of a unit, is chosen per
    // language.
    QTest::addColumn<Language>("language");
    QTest::newRow("English") << Language::English;
    QTest::newRow("Chinese") << Language::SimplifiedChinese;
}

void TemplatesTest::horizontalUnitIsTheLetterAverage()
{
    QFETCH(Language, language);
    // The converter under test is built from the same font that the metrics are taken from, so
    // both sides measure one font.
    const QFont font = DialogUnits::DialogFont(language);
    const QFontMetrics metrics(font);
    const DialogUnits units(font);
    // Four horizontal units span one average letter of A-Z a-z, whatever the
    // font's averageCharWidth (near full width for CJK fonts); eight
    // vertical units span the font's height.
    const double letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    // ToPixelsX rounds to whole pixels, so it may miss the exact letter average by half a pixel.
    // The small epsilon keeps an exact half from failing on floating-point error.
    QVERIFY(qAbs(units.ToPixelsX(4) - letters) <= 0.5 + 1e-9);
    // Vertically no averaging is involved, so eight units must give the font's height exactly.
    QCOMPARE(units.ToPixelsY(8), metrics.height());
    if (language == Language::SimplifiedChinese) {
        // The Chinese dialog font's first family must either be one named family or one that the
        // font database lists for the Simplified Chinese writing system. On failure the message
        // lists every family of the font.
        QVERIFY2(font.families().constFirst() == QStringLiteral("WenQuanYi Micro Hei") ||
                     QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(font.families().constFirst()),
                 qPrintable(font.families().join(',')));
    }
}

void TemplatesTest::everyTemplateBuildsInBothLanguages_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<Language>("language");
    for (int id : kTemplateIds) {
        // Rows are named by the numeric template id and the language, e.g. "%d English" with the
        // id filled in.
        QTest::addRow("%d English", id) << id << Language::English;
        QTest::addRow("%d Chinese", id) << id << Language::SimplifiedChinese;
    }
}

void TemplatesTest::everyTemplateBuildsInBothLanguages()
{
    QFETCH(int, templateId);
    QFETCH(Language, language);
    // The template data is read separately from the builder, so every built widget can be checked
    // against the template it came from.
    const DialogTemplate* data = FindDialogTemplate(templateId, language);
    QVERIFY(data != nullptr);
    // A plain widget that is never shown: size, geometry and text are set by the builder and can
    // be read without a window.
    QWidget dialog;
    QVERIFY(TemplateBuilder::Build(&dialog, templateId, language));
    // The builder's own converter for this dialog, so the expected pixels use the font that the
    // builder used.
    const DialogUnits units = TemplateBuilder::UnitsOf(&dialog);
    // The dialog's size is the template's width and height in dialog units.
    QCOMPARE(dialog.size(), units.ToPixels(QSize(data->width, data->height)));
    // A caption text id of 0 means the template has no caption, so nothing is compared.
    if (data->captionTextId != 0) {
        QVERIFY(!UiString(data->captionTextId, language).isEmpty());
        QCOMPARE(dialog.windowTitle(), UiString(data->captionTextId, language));
    }
    QStringList names;
    for (const ControlTemplate& control : data->controls) {
        const QString name = ControlName(control);
        // A duplicate name would make findChild return only one of the two controls. A duplicate
        // is therefore a failure here, named in the message.
        QVERIFY2(!names.contains(name), qPrintable(name));
        names << name;
        // Only direct children count as controls. A field nested inside a control, such as inside
        // the address control, cannot match a control's name.
        QWidget* widget = dialog.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(widget != nullptr, qPrintable(name));
        // Geometry in dialog units, through the dialog font's converter.
        QCOMPARE(widget->geometry(), units.ToPixels(QRect(control.x, control.y, control.width, control.height)));
        // Every text of the template is in the string table.
        if (control.textId != 0) {
            const QString text = UiString(control.textId, language);
            QVERIFY2(!text.isEmpty(), qPrintable(name));
            // Only labels and buttons have their text compared. Any other widget with a text id is
            // checked only for a non-empty string.
            if (auto* label = qobject_cast<QLabel*>(widget))
                QCOMPARE(label->text(), text);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                QCOMPARE(button->text(), text);
        }
    }
    // An id that no control of the template uses gives null rather than some control.
    QCOMPARE(FindControlTemplate(*data, 99999), nullptr);

    // One-line texts are not cut off, whatever the desktop font's width.
    for (QWidget* widget : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        int needed = 0;
        // A non-wrapping label needs the width of its text without the '&' mnemonic marker, which
        // is not drawn.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap())
            needed = label->fontMetrics().horizontalAdvance(QString(label->text()).remove(QLatin1Char('&')));
        else if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget))
            needed = widget->sizeHint().width();
        // Radio and check boxes use their size hint, which includes the indicator. Every other
        // widget needs 0 and always passes.
        QVERIFY2(needed <= widget->width(), qPrintable(widget->objectName()));
    }
}

void TemplatesTest::textsOfTheTemplates_data()
{
    // Each row is a template id, a control's object name (its id, or a name for a control without
    // one), and the text expected in each language.
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("about close") << 100 << "1"
                                 << "Close"
                                 << "关闭";
    QTest::newRow("about version") << 100 << "version"
                                   << "Version 1.0.0.0"
                                   << "版本 1.0.0.0";
    QTest::newRow("back") << 102 << "1001"
                          << "< &Back"
                          << "< 上一步(&B)";
    QTest::newRow("next") << 102 << "1000"
                          << "&Next >"
                          << "下一步(&N) >";
    QTest::newRow("package hint") << 103 << "hint"
                                  << "Please select install file and then click [Next]."
                                  << "请选择安装文件，然后点击[下一步]。";
    QTest::newRow("browse") << 103 << "1003"
                            << "Bro&wse..."
                            << "浏览(&W)...";
    QTest::newRow("instruction") << 104 << "instruction"
                                 << "Please select device(s) and input Administrator ID/PIN or Remote PIN:"
                                 << "请选择设备，并输入管理员识别码/PIN 或 远程访问 PIN:";
    QTest::newRow("select all") << 104 << "1007"
                                << "Select &all/Unselect all"
                                << "全选/取消全选(&A)";
    QTest::newRow("remote pin") << 104 << "1014"
                                << "Re&mote PIN:"
                                << "远程访问 PIN(&M):";
    QTest::newRow("cancel") << 131 << "1008"
                            << "Cancel"
                            << "取消";
}

void TemplatesTest::textsOfTheTemplates()
{
    QFETCH(int, templateId);
    QFETCH(QString, control);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // The same row builds a fresh dialog for each language and compares its control against that
    // language's text.
    for (const auto& [language, expected] :
         {std::pair {Language::English, english}, std::pair {Language::SimplifiedChinese, chinese}}) {
        QWidget dialog;
        // The result of Build is not checked here. A build that fails shows up as the control not
        // being found.
        TemplateBuilder::Build(&dialog, templateId, language);
        QWidget* widget = dialog.findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        // The control is read as a label if it is one, otherwise as a button.
        const QString text = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                           : qobject_cast<QAbstractButton*>(widget)->text();
        QCOMPARE(text, expected);
    }
    QWidget frame;
    TemplateBuilder::Build(&frame, IDD_INSTALLER_DIALOG, Language::SimplifiedChinese);
    // The frame's Chinese caption is not a control's text, so it is checked on its own, outside
    // the loop over rows.
    QCOMPARE(frame.windowTitle(), QStringLiteral("Orvanta Vx 安装工具"));
}

void TemplatesTest::chineseDevicePageMovesControls()
{
    // One control's rect in dialog units in each language. The last two rows are the same in both
    // languages, which shows that the Chinese template leaves them where they are.
    const struct {
        int id;
        QRect english;
        QRect chinese;
    } cases[] = {
        {DevicePageControl::kFoundDevicesRadio, {0, 19, 65, 10}, {0, 19, 60, 10}},
        {DevicePageControl::kSearch, {66, 17, 50, 14}, {74, 17, 50, 14}},
        {DevicePageControl::kSelectAll, {10, 116, 83, 10}, {10, 116, 77, 10}},
        {DevicePageControl::kAddress, {66, 131, 79, 15}, {74, 131, 79, 15}},
        {DevicePageControl::kAdminPinLabel, {153, 155, 60, 8}, {158, 155, 50, 8}},
        {DevicePageControl::kAdminPin, {217, 152, 79, 15}, {209, 152, 79, 15}},
        {DevicePageControl::kRemotePinLabel, {305, 155, 42, 8}, {293, 155, 60, 8}},
        {DevicePageControl::kRemotePin, {354, 152, 79, 15}, {354, 152, 79, 15}},
        {DevicePageControl::kDeviceList, {10, 33, 423, 80}, {10, 33, 423, 80}},
    };
    QWidget english;
    QWidget chinese;
    TemplateBuilder::Build(&english, IDD_INSTALL_PAGE, Language::English);
    TemplateBuilder::Build(&chinese, IDD_INSTALL_PAGE, Language::SimplifiedChinese);
    // Each rect goes through its own dialog's converter. The two fonts differ, so an equal
    // dialog-unit rect can still give different pixels.
    for (const auto& c : cases) {
        QCOMPARE(TemplateBuilder::Control(&english, c.id)->geometry(),
                 TemplateBuilder::UnitsOf(&english).ToPixels(c.english));
        QCOMPARE(TemplateBuilder::Control(&chinese, c.id)->geometry(),
                 TemplateBuilder::UnitsOf(&chinese).ToPixels(c.chinese));
    }
    QLabel* hint = chinese.findChild<QLabel*>(QStringLiteral("editHint"));
    // The hint label is found by its object name, and its rect is checked only in the Chinese
    // template.
    QCOMPARE(hint->geometry(), TemplateBuilder::UnitsOf(&chinese).ToPixels(QRect(218, 19, 210, 8)));
}

void TemplatesTest::tabOrderAndBuddies()
{
    QWidget page;
    TemplateBuilder::Build(&page, IDD_INSTALL_PAGE, Language::English);
    // The radio buttons are no tab stops in the template; the address
    // control is one stop.
    QCOMPARE(TabStops(&page), (QStringList {"1010", "1006", "1007", "1004", "1002", "1008", "1009"}));
    const struct {
        int label;
        int buddy;
    } buddies[] = {
        {DevicePageControl::kAdminIdLabel, DevicePageControl::kAdminId},
        {DevicePageControl::kAdminPinLabel, DevicePageControl::kAdminPin},
        {DevicePageControl::kRemotePinLabel, DevicePageControl::kRemotePin},
    };
    // Each label's buddy is the control that the label names, so the label's mnemonic moves the
    // focus there.
    for (const auto& b : buddies)
        QCOMPARE(TemplateBuilder::Control<QLabel>(&page, b.label)->buddy(), TemplateBuilder::Control(&page, b.buddy));

    QWidget packagePage;
    TemplateBuilder::Build(&packagePage, IDD_INITIAL_PAGE, Language::SimplifiedChinese);
    // The Chinese package page has two stops, and its file-path label's buddy is the file-path
    // box.
    QCOMPARE(TabStops(&packagePage), (QStringList {"1002", "1003"}));
    QCOMPARE(packagePage.findChild<QLabel*>(QStringLiteral("filePathLabel"))->buddy(),
             TemplateBuilder::Control(&packagePage, PackagePageControl::kFilePath));

    QWidget frame;
    TemplateBuilder::Build(&frame, IDD_INSTALLER_DIALOG, Language::English);
    // Only Next is a stop, since Back is hidden when the frame is built.
    QCOMPARE(TabStops(&frame), QStringList {"1000"});  // Back is hidden at first
}

void TemplatesTest::statesAndStyles()
{
    QWidget frame;
    TemplateBuilder::Build(&frame, IDD_INSTALLER_DIALOG, Language::English);
    // Back is hidden and Next is not when the frame has just been built.
    QVERIFY(TemplateBuilder::Control(&frame, FrameControl::kBack)->isHidden());
    QVERIFY(!TemplateBuilder::Control(&frame, FrameControl::kNext)->isHidden());
    // The frame has a caption and a minimize button.
    QVERIFY(frame.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(frame.windowFlags() & Qt::WindowTitleHint);

    // Pages are created disabled and invisible; the frame shows them.
    for (int id : {IDD_INITIAL_PAGE, IDD_INSTALL_PAGE}) {
        QWidget page;
        TemplateBuilder::Build(&page, id, Language::English);
        // isHidden rather than isVisible, since the page is never shown.
        QVERIFY(!page.isEnabled());
        QVERIFY(page.isHidden());
    }

    // The progress dialog has no caption; its text is centred.
    QWidget status;
    TemplateBuilder::Build(&status, IDD_STATUS_DLG, Language::English);
    // The progress dialog's window flags lack the title hint, so it has no caption.
    QVERIFY(!(status.windowFlags() & Qt::WindowTitleHint));
    QVERIFY(TemplateBuilder::Control<QLabel>(&status, StatusControl::kText)->alignment() & Qt::AlignHCenter);

    // No push button is a default button, so Enter never presses one.
    for (int id : kTemplateIds) {
        QWidget dialog;
        TemplateBuilder::Build(&dialog, id, Language::English);
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // autoDefault is checked as well as isDefault: in a dialog, an autoDefault button
            // becomes the default while it has the focus, and Enter would then press it.
            QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
            QVERIFY(!button->isDefault());
        }
    }

    // PIN boxes show "*" for every character, whatever the style's default.
    QWidget page;
    TemplateBuilder::Build(&page, IDD_INSTALL_PAGE, Language::English);
    for (int id : {DevicePageControl::kAdminPin, DevicePageControl::kRemotePin}) {
        auto* edit = TemplateBuilder::Control<QLineEdit>(&page, id);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The edit's own style is asked for the character it draws in place of each hidden one.
        // The option is filled from the edit so that the hint fits this widget.
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit), int('*'));
    }
    // The administrator ID is typed in the open.
    QCOMPARE(TemplateBuilder::Control<QLineEdit>(&page, DevicePageControl::kAdminId)->echoMode(), QLineEdit::Normal);
}

void TemplatesTest::mnemonicsWorkAsOnWindows()
{
    // Alt with the underlined letter focuses a label's box, checks a radio
    // button, or presses a button.
    QWidget page;
    TemplateBuilder::Build(&page, IDD_INSTALL_PAGE, Language::English);
    // The page is made a top-level window of its own, so it can be shown and made active, which
    // shortcuts need.
    page.setWindowFlags(Qt::Window);
    // Pages are built disabled, as statesAndStyles checks, and a disabled page would take neither
    // focus nor shortcuts.
    page.setEnabled(true);
    page.show();
    QApplication::setActiveWindow(&page);
    // Shortcuts fire only in the active window, so the test waits until the window is active
    // before any key.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // Alt+D must land the focus on the administrator ID box through its label's buddy.
    QTest::keyClick(&page, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), TemplateBuilder::Control(&page, DevicePageControl::kAdminId));
    // The key is sent to the widget that now has the focus, as a real key press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), TemplateBuilder::Control(&page, DevicePageControl::kRemotePin));
    auto* ipRadio = TemplateBuilder::Control<QAbstractButton>(&page, DevicePageControl::kIpAddressRadio);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    // QTRY waits while events are processed, in case the radio button is checked only after the
    // key has been handled.
    QTRY_VERIFY(ipRadio->isChecked());
    auto* search = TemplateBuilder::Control<QPushButton>(&page, DevicePageControl::kSearch);
    // The spy counts clicked signals, so the button must be pressed exactly once, not zero or two
    // times.
    QSignalSpy pressed(search, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(pressed.count(), 1);
}

// QTEST_MAIN creates the application that the widgets need and runs every private slot in turn.
QTEST_MAIN(TemplatesTest)
#include "TemplatesTest.moc"
