// The forms of the wizard's dialogs in both languages: each control found by
// its id under its identifier, its text from the string table, the tab
// order, the buddies and mnemonics, the buttons that Enter never presses,
// and every text whole at the window's smallest size.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>
#include <memory>

#include "jobs/InstallerSession.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui/support/FakeDeviceSearch.h"
#include "ui/support/FormChecks.h"
#include "ui/support/WizardControls.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/wizard/CInstallerDlg.h"

// Checks the wizard's frame, its package and device pages, and the About and status dialogs in
// English and Simplified Chinese. Each test builds its windows through Form or OpenWizard after
// SetUiLanguage, so texts come from the language set before construction. m_frame and m_dialog own
// those windows, and cleanup destroys them and clears the session tables between tests. OpenWizard
// drives the frame through GoNext to its device page and waits for one more run of m_search and
// for any modal window to close before a test inspects it. TabStops and TextOf read focus order
// and display text from the live widgets.
Q_DECLARE_METATYPE(Language)

using vx::test::FakeDeviceSearch;

namespace {

// The visible tab stops under root, in focus-chain order, by object name; a
// field of the address control counts as the control.
QStringList TabStops(const QWidget* root)
{
    // Walks the whole window's focus chain from the window itself until it wraps back to it. Only
    // widgets under root that would be visible with root shown and that accept Tab focus are kept;
    // because visibility is judged relative to root, a page that is not yet shown still yields its
    // stops.
    QStringList names;
    const QWidget* start = root->window();
    QWidget* widget = start->nextInFocusChain();
    for (; widget != start; widget = widget->nextInFocusChain()) {
        if (!root->isAncestorOf(widget) || !widget->isVisibleTo(root) || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QWidget* control = widget;
        // A field inside an Ipv4AddressEdit is reported under the address control's object name,
        // so the expected lists name the control and not its fields.
        if (qobject_cast<Ipv4AddressEdit*>(widget->parentWidget()))
            control = widget->parentWidget();
        names << control->objectName();
    }
    return names;
}

// Labels and buttons, radio buttons included, report their text with any '&' mnemonic marker kept.
// Any other widget, such as a whole form, reports its window title, which is how the caption rows
// are compared.
QString TextOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return widget->windowTitle();
}

}  // namespace

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsAndTexts_data();
    void controlsAndTexts();
    void tabOrderAndBuddies();
    void mnemonics();
    void enterPressesNoButton();
    void textsWholeAtTheSmallestSize_data();
    void textsWholeAtTheSmallestSize();

private:
    // The wizard in the language, on its device page after its first search.
    void OpenWizard(Language language);
    // The window that holds form formId: the frame for the pages.
    QWidget* Form(int formId, Language language);

    // Shared by every frame built in this test; cleanup clears its tables so no test sees another
    // test's data.
    InstallerSession m_session;
    // Kept for the whole run, so its runs counter keeps growing; waits compare against the count
    // read just before a search.
    FakeDeviceSearch m_search;
    // Owns the wizard frame; each OpenWizard call or frame-building Form call replaces it,
    // destroying the previous frame.
    std::unique_ptr<CInstallerDlg> m_frame;
    // Owns the About or status dialog that Form built last.
    std::unique_ptr<QDialog> m_dialog;
};

void FormsTest::init()
{
    // Each test starts with one device, so the first search on the device page has a row to list.
    m_search.devices = {{u"10.0.0.9", u"Vx C3500", u"Nine"}};
}

// QtTest calls this after each test, and controlsAndTexts also calls it between its two languages,
// so each language starts with no windows and empty tables.
void FormsTest::cleanup()
{
    m_dialog.reset();
    m_frame.reset();
    m_session.ClearTables();
}

void FormsTest::OpenWizard(Language language)
{
    // The language is set before the frame is built, so the frame's texts load in that language.
    SetUiLanguage(language);
    m_frame = std::make_unique<CInstallerDlg>(m_session, m_search);
    m_frame->show();
    // Read before GoNext so the wait below expects exactly one more search, whatever earlier tests
    // left: for example, 3 runs before gives 4 after.
    const int runs = m_search.runs.load();
    m_frame->GoNext(true);
    QTRY_VERIFY(vx::test::WizardPage(m_frame.get(), kDevicePageForm) != nullptr);
    QTRY_COMPARE(m_search.runs.load(), runs + 1);
    // Waits until no modal window is active, so later checks and key presses reach the frame.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
}

QWidget* FormsTest::Form(int formId, Language language)
{
    SetUiLanguage(language);
    // formId picks the window through the form constants; any other value falls to the default,
    // which opens the full wizard and returns its device page. Each case replaces m_dialog or
    // m_frame, destroying the previous window of that kind.
    switch (formId) {
    case kAboutForm: m_dialog = std::make_unique<CAboutDlg>(); return m_dialog.get();
    case kStatusForm: m_dialog = std::make_unique<StatusDlg>(); return m_dialog.get();
    // The frame is built but not shown, and the package page is looked up on it directly.
    case kPackagePageForm:
        m_frame = std::make_unique<CInstallerDlg>(m_session, m_search);
        return vx::test::WizardPage(m_frame.get(), kPackagePageForm);
    case kFrameForm: m_frame = std::make_unique<CInstallerDlg>(m_session, m_search); return m_frame.get();
    default: OpenWizard(language); return vx::test::WizardPage(m_frame.get(), kDevicePageForm);
    }
}

void FormsTest::controlsAndTexts_data()
{
    // One row per control. The form column must equal the value the form's window carries in
    // kControlIdProperty. Positive ids are looked up only within that form, so the same id can
    // name different controls on different forms, as 1003 does for browseButton and
    // ipAddressRadio.
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("id");  // 0: the form itself; -1: a control without id
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    // Expected texts keep the '&' before each mnemonic letter, since TextOf returns the raw text.
    // An empty expected text, as for edit boxes and lists, skips the text compare and checks only
    // the id and the name.
    QTest::newRow("about caption") << 100 << 0 << "CAboutDlg"
                                   << "About"
                                   << "关于";
    QTest::newRow("about version") << 100 << -1 << "version"
                                   << "Version 1.0.0.0"
                                   << "版本 1.0.0.0";
    QTest::newRow("about close") << 100 << 1 << "closeButton"
                                 << "Close"
                                 << "关闭";
    QTest::newRow("caption") << 102 << 0 << "CInstallerDlg"
                             << "Vx Install Tool for Orvanta"
                             << "Orvanta Vx 安装工具";
    QTest::newRow("back") << 102 << 1001 << "backButton"
                          << "< &Back"
                          << "< 上一步(&B)";
    QTest::newRow("next") << 102 << 1000 << "nextButton"
                          << "&Next >"
                          << "下一步(&N) >";
    QTest::newRow("page area") << 102 << 1011 << "pageArea"
                               << ""
                               << "";
    QTest::newRow("package hint") << 103 << -1 << "hint"
                                  << "Please select install file and then click [Next]."
                                  << "请选择安装文件，然后点击[下一步]。";
    QTest::newRow("file path label") << 103 << -1 << "filePathLabel"
                                     << "&File path:"
                                     << "文件路径(&F):";
    QTest::newRow("file path") << 103 << 1002 << "filePath"
                               << ""
                               << "";
    QTest::newRow("browse") << 103 << 1003 << "browseButton"
                            << "Bro&wse..."
                            << "浏览(&W)...";
    QTest::newRow("instruction") << 104 << -1 << "instruction"
                                 << "Please select device(s) and input Administrator ID/PIN or Remote PIN:"
                                 << "请选择设备，并输入管理员识别码/PIN 或 远程访问 PIN:";
    QTest::newRow("found devices") << 104 << 1005 << "foundDevicesRadio"
                                   << "&Found Devices:"
                                   << "选择设备(&F):";
    QTest::newRow("search") << 104 << 1010 << "searchButton"
                            << "Sea&rch"
                            << "搜索(&R)";
    QTest::newRow("edit hint") << 104 << -1 << "editHint"
                               << "* Please double-click the cells below to edit."
                               << "* 请双击下方的单元格编辑管理员识别码等信息。";
    QTest::newRow("device list") << 104 << 1006 << "deviceList"
                                 << ""
                                 << "";
    QTest::newRow("select all") << 104 << 1007 << "selectAll"
                                << "Select &all/Unselect all"
                                << "全选/取消全选(&A)";
    QTest::newRow("ip address") << 104 << 1003 << "ipAddressRadio"
                                << "&IP Address:"
                                << "IP 地址(&I):";
    QTest::newRow("address") << 104 << 1004 << "address"
                             << ""
                             << "";
    QTest::newRow("admin id label") << 104 << 1012 << "adminIdLabel"
                                    << "A&dministrator ID:"
                                    << "管理员识别码(&D):";
    QTest::newRow("admin id") << 104 << 1002 << "adminId"
                              << ""
                              << "";
    QTest::newRow("admin pin label") << 104 << 1013 << "adminPinLabel"
                                     << "Administrator &PIN:"
                                     << "管理员 PIN(&P):";
    QTest::newRow("admin pin") << 104 << 1008 << "adminPin"
                               << ""
                               << "";
    QTest::newRow("remote pin label") << 104 << 1014 << "remotePinLabel"
                                      << "Re&mote PIN:"
                                      << "远程访问 PIN(&M):";
    QTest::newRow("remote pin") << 104 << 1009 << "remotePin"
                                << ""
                                << "";
    QTest::newRow("progress text") << 131 << 1009 << "text"
                                   << ""
                                   << "";
    QTest::newRow("cancel") << 131 << 1008 << "cancelButton"
                            << "Cancel"
                            << "取消";
}

void FormsTest::controlsAndTexts()
{
    QFETCH(int, form);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // Both languages are checked from one row, and the form is rebuilt for each because its texts
    // are fixed when it is constructed.
    for (const auto& [language, expected] :
         {std::pair {Language::English, english}, std::pair {Language::SimplifiedChinese, chinese}}) {
        QWidget* root = Form(form, language);
        QVERIFY(root != nullptr);
        // Each form's root carries its form id in kControlIdProperty, so a mismatch means Form
        // returned a different window than the one the row names.
        QCOMPARE(root->property(kControlIdProperty).toInt(), form);
        // An id of 0 checks the root itself and a positive id uses FindControl. An id of -1 falls
        // back to the object name, in which case the name compare below holds by construction.
        QWidget* control = id == 0 ? root : id > 0 ? FindControl(root, id) : root->findChild<QWidget*>(name);
        QVERIFY2(control != nullptr, qPrintable(name));
        QCOMPARE(control->objectName(), name);
        if (!expected.isEmpty())
            QCOMPARE(TextOf(control), expected);
        // Destroys the windows and clears the session before the second language, so the Chinese
        // pass builds fresh windows instead of reusing the English ones.
        cleanup();
    }
}

void FormsTest::tabOrderAndBuddies()
{
    OpenWizard(Language::English);
    QWidget* devicePage = vx::test::WizardPage(m_frame.get(), kDevicePageForm);
    // The radio buttons are no tab stops; the address control is one stop.
    QCOMPARE(TabStops(devicePage),
             (QStringList {"searchButton", "deviceList", "selectAll", "address", "adminId", "adminPin", "remotePin"}));
    // Only the first two stops of the whole frame are pinned: Back, then Next.
    QCOMPARE(TabStops(m_frame.get()).mid(0, 2), (QStringList {"backButton", "nextButton"}));
    // Each label must have its edit box as buddy, so that its mnemonic moves focus to that box.
    // The package page is still found on the frame after the wizard has moved on to the device
    // page.
    const struct {
        int form;
        const char* label;
        const char* buddy;
    } buddies[] = {
        {kPackagePageForm, "filePathLabel", "filePath"},
        {kDevicePageForm, "adminIdLabel", "adminId"},
        {kDevicePageForm, "adminPinLabel", "adminPin"},
        {kDevicePageForm, "remotePinLabel", "remotePin"},
    };
    for (const auto& b : buddies) {
        QWidget* page = vx::test::WizardPage(m_frame.get(), b.form);
        auto* label = page->findChild<QLabel*>(QLatin1String(b.label));
        QVERIFY2(label != nullptr && label->buddy() == page->findChild<QWidget*>(QLatin1String(b.buddy)), b.label);
    }
    // Going back shows the package page, whose only tab stops are the path box and Browse.
    m_frame->GoBack();
    QCOMPARE(TabStops(vx::test::WizardPage(m_frame.get(), kPackagePageForm)),
             (QStringList {"filePath", "browseButton"}));
}

void FormsTest::mnemonics()
{
    // Alt with the underlined letter presses a button, checks a radio
    // button, or focuses a label's box.
    OpenWizard(Language::English);
    QWidget* page = vx::test::WizardPage(m_frame.get(), kDevicePageForm);
    // The frame is activated and awaited so the Alt key clicks below are delivered as shortcuts to
    // an active window.
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    const int runs = m_search.runs.load();
    // Alt+R presses Search, which shows up as one more run of m_search.
    QTest::keyClick(m_frame.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(m_search.runs.load(), runs + 1);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    // Reactivated after the search so the next shortcut reaches the frame again.
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    auto* ipRadio = FindControl<QRadioButton>(page, DevicePageControl::kIpAddressRadio);
    QTest::keyClick(m_frame.get(), Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(ipRadio->isChecked());
    // Later keys go to whatever has focus, as a user's would. The order D, M, P jumps between the
    // boxes out of tab order, so each focus change comes from the mnemonic and not from moving to
    // the next stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), FindControl(page, DevicePageControl::kAdminId));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), FindControl(page, DevicePageControl::kRemotePin));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), FindControl(page, DevicePageControl::kAdminPin));
}

void FormsTest::enterPressesNoButton()
{
    // No push button of the wizard is a default button, so Enter never
    // presses one; the About box's Close is, as OK is anywhere.
    OpenWizard(Language::English);
    // The frame and a status dialog are scanned. Every push button in either must be neither
    // default nor auto-default, since in a dialog an auto-default button becomes the default while
    // it has focus.
    std::vector<QWidget*> windows {m_frame.get()};
    StatusDlg status;
    windows.push_back(&status);
    for (QWidget* window : windows)
        for (QPushButton* button : window->findChildren<QPushButton*>())
            QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    CAboutDlg about;
    QVERIFY(FindControl<QPushButton>(&about, AboutControl::kClose)->isDefault());

    // PIN boxes show "*" for every character, whatever the style's default.
    QWidget* page = vx::test::WizardPage(m_frame.get(), kDevicePageForm);
    for (int id : {DevicePageControl::kAdminPin, DevicePageControl::kRemotePin}) {
        auto* edit = FindControl<QLineEdit>(page, id);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // The password character is the style's hint for this particular edit, so the option is
        // initialised from the edit to ask exactly as the edit would.
        QStyleOptionFrame option;
        option.initFrom(edit);
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit), int('*'));
    }
    // The administrator ID box must show its text as typed.
    QCOMPARE(FindControl<QLineEdit>(page, DevicePageControl::kAdminId)->echoMode(), QLineEdit::Normal);
}

void FormsTest::textsWholeAtTheSmallestSize_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("English") << Language::English;
    QTest::newRow("Chinese") << Language::SimplifiedChinese;
}

void FormsTest::textsWholeAtTheSmallestSize()
{
    QFETCH(Language, language);
    OpenWizard(language);
    // The frame on each page, at the size it opens with and at its smallest.
    for (bool devicePage : {true, false}) {
        if (!devicePage)
            m_frame->GoBack();
        const QSize opened = m_frame->size();
        // Each page is checked at its opened size and at the frame's minimum size, where texts are
        // most likely to be cut.
        for (QSize size : {opened, m_frame->minimumSize()}) {
            m_frame->resize(size);
            // QTRY waits until the new size has taken effect before the layout is inspected.
            QTRY_COMPARE(m_frame->size(), size);
            const QStringList faults = vx::test::LayoutFaults(m_frame.get());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
        }
        // Restoring the opened size gives the next page the same starting size.
        m_frame->resize(opened);
    }
    CAboutDlg about;
    StatusDlg status;
    // The status dialog is checked with a detail text present, so that text is measured too.
    status.SetDetailText(QStringLiteral("12 / 40"));
    for (QDialog* dialog : {static_cast<QDialog*>(&about), static_cast<QDialog*>(&status)}) {
        // Each dialog is shown and exposed first, so its layout has run before LayoutFaults
        // inspects it.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QStringList faults = vx::test::LayoutFaults(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
        dialog->hide();
    }
}

QTEST_MAIN(FormsTest)
#include "FormsTest.moc"
