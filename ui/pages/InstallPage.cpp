/*
 * Drives the device page in two modes, chosen by radio buttons. In found-devices mode the list is
 * filled from the session's DeviceTable after a search run behind a progress dialog; in IP-address
 * mode there is one typed address with credentials from three boxes. The first search is queued
 * from OnInitDialog, and until it has run m_bPageReady stays 0. While unfocused, the two PIN boxes
 * show a mask and the real texts live in the m_str members, swapped by the event filter on focus
 * changes. Pending cell edits are committed before any step reads the rows.
 */
#include "ui/pages/InstallPage.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>
#include <array>
#include <cstdio>

#include "discovery/AddressText.h"
#include "foundation/Ipv4Address.h"
#include "discovery/DeviceFilter.h"
#include "foundation/Log.h"
#include "jobs/InstallerSession.h"
#include "ui/dialogs/BulkCredentialsDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/StatusDlg.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui/models/DeviceListModel.h"
#include "ui/services/CredentialsImport.h"
#include "ui/services/DeviceSearch.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/widgets/PasswordEcho.h"
#include "ui/widgets/SelectAllCheckBox.h"
#include "ui_InstallPage.h"

InstallPage::InstallPage(InstallerSession& session, DeviceSearch& search)
    : CDefinedPropertyPage(session), m_search(search)
{
}

void InstallPage::BuildControls()
{
    Ui::InstallPage form;
    form.setupUi(this);
    ApplyFormTexts(this, UiLanguage());
    m_searchButton = form.searchButton;
    m_foundRadio = form.foundDevicesRadio;
    m_ipRadio = form.ipAddressRadio;
    m_selectAll = form.selectAll;
    m_list = form.deviceList;
    m_address = form.address;
    m_adminIdBox = form.adminId;
    m_adminPinBox = form.adminPin;
    m_remotePinBox = form.remotePin;
    m_labels[0] = form.adminIdLabel;
    m_labels[1] = form.adminPinLabel;
    m_labels[2] = form.remotePinLabel;

    connect(m_searchButton, &QPushButton::clicked, this, &InstallPage::RunSearch);
    connect(m_foundRadio, &QRadioButton::clicked, this, &InstallPage::ApplySelectionMode);
    connect(m_ipRadio, &QRadioButton::clicked, this, &InstallPage::ApplySelectionMode);
    // The filter sees the focus changes of the three credential boxes and the mnemonic shortcuts
    // of the two radios.
    for (QLineEdit* box : {m_adminIdBox, m_adminPinBox, m_remotePinBox})
        box->installEventFilter(this);
    m_foundRadio->installEventFilter(this);
    m_ipRadio->installEventFilter(this);
    // The list's menu opens on a right-click at the clicked point; ShowListMenu maps it from
    // viewport coordinates.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &InstallPage::ShowListMenu);
}

void InstallPage::OnInitDialog()
{
    // Until the first search has run, OnPageShown does no refresh and ValidatePage lets the page
    // pass with an empty selection.
    m_bPageReady = 0;
    m_foundRadio->setChecked(true);
    m_selectAll->SetModel(m_list->Model());
    m_list->InitListView();
    PasswordEcho::Apply(m_adminPinBox);
    PasswordEcho::Apply(m_remotePinBox);
    // Found-devices mode is set first, so the controls are enabled to match it.
    ApplySelectionMode();
    // The first search starts from the event loop, once the page is on show.
    QMetaObject::invokeMethod(this, &InstallPage::RunFirstSearch, Qt::QueuedConnection);
}

void InstallPage::RunFirstSearch()
{
    // The search below rebuilds the list in any case, so a refresh already asked for is dropped.
    m_session.DevicePageRefreshPending = false;
    m_selectAll->SetUpdatingChecks(true);
    RunSearch();
    // The list still holds the rows it had before this search: the rebuild
    // is queued, so it comes after this.
    UpdateSelectAllBox();
    m_selectAll->SetUpdatingChecks(false);
    // Only from here on may OnPageShown act on a refresh asked for while the search ran.
    m_bPageReady = 1;
    OnPageShown();
}

int InstallPage::RunSearch()
{
    // The run lambda goes to RunBackgroundTask with the searching text and the page's window; the
    // cancel lambda forwards to the search so a Run under way can be stopped.
    StatusDlg::Operation search;
    // The search's result as a number: 0 finished, 1 failed, 2 cancelled.
    search.run = [this] { return static_cast<int>(m_search.Run(m_session)); };
    search.cancel = [this] { m_search.Cancel(); };
    const int result = RunBackgroundTask(search, IDS_SEARCHING, window());
    WriteLogA("InstallPage::OnTaskCompleted: %d.\n", result);
    // The completion is queued rather than called, so the list is rebuilt only after the caller of
    // RunSearch has finished its own steps, as RunFirstSearch relies on.
    QMetaObject::invokeMethod(
        this, [this, result] { OnSearchCompleted(result); }, Qt::QueuedConnection);
    return result;
}

void InstallPage::OnSearchCompleted(int result)
{
    // A finished, failed or cancelled search rebuilds the list from whatever DeviceTable now
    // holds; only a search that never started leaves the rows as they are.
    if (result != StatusDlg::kNotStarted)
        RefreshDeviceList(true);
}

int InstallPage::OnPageShown()
{
    // A pending refresh is done once and without a rebuild, so rows keep their ticks and
    // credentials; before the page is ready the flag simply stays set.
    if (m_bPageReady != 0 && m_session.DevicePageRefreshPending) {
        m_session.DevicePageRefreshPending = false;
        RefreshDeviceList(false);
    }
    return 1;
}

void InstallPage::RefreshDeviceList(bool rebuild)
{
    // Rows are replaced only in found-devices mode with rebuild true; otherwise only the controls'
    // enabled state is redone.
    if (m_foundRadio->isChecked() && rebuild) {
        m_list->ClearDevices();
        for (const auto& [address, record] : m_session.DeviceTable) {
            // Records that IsListedDevice rejects get no row.
            if (!IsListedDevice(record))
                continue;
            DeviceListModel::DeviceInfo device;
            device.productName = QString::fromStdString(record.productName);
            // The key's ToString becomes the row's address text, which ValidatePage later parses
            // back into the key of SelectionTable.
            device.address = QString::fromStdString(address.ToString());
            device.deviceName = QString::fromStdString(record.deviceName);
            device.platformVersion = record.tandrilVersion;
            device.serviceVersion = record.neridVersion;
            m_list->AddDevice(device);
        }
    }
    ApplySelectionMode();
}

void InstallPage::ApplySelectionMode()
{
    // When neither radio is checked, the controls of both modes end up disabled.
    const bool found = m_foundRadio->isChecked();
    const bool typed = m_ipRadio->isChecked();
    m_searchButton->setEnabled(found);
    m_list->setEnabled(found);
    m_selectAll->setEnabled(found);
    m_address->setEnabled(typed);
    for (QLabel* label : m_labels)
        label->setEnabled(typed);
    m_adminIdBox->setEnabled(typed);
    m_adminPinBox->setEnabled(typed);
    m_remotePinBox->setEnabled(typed);
}

void InstallPage::UpdateSelectAllBox()
{
    m_selectAll->UpdateSelectAllBox();
}

std::u16string* InstallPage::StoredPin(QLineEdit* box)
{
    // Any other box, the ID box included, gives null.
    if (box == m_adminPinBox)
        return &m_strAdminPin;
    if (box == m_remotePinBox)
        return &m_strRemotePin;
    return nullptr;
}

void InstallPage::OnCredentialBoxFocusOut(QLineEdit* box)
{
    // The ID stays in clear in its box; only its text is taken.
    if (box == m_adminIdBox) {
        m_strAdminId = box->text().toStdU16String();
        return;
    }
    std::u16string* pin = StoredPin(box);
    if (pin == nullptr)
        return;
    *pin = box->text().toStdU16String();
    box->setText(DeviceListModel::MaskedPin(*pin));
}

void InstallPage::OnCredentialBoxFocusIn(QLineEdit* box)
{
    // Focusing a PIN box again puts the stored text back for editing; the ID box needs nothing.
    if (std::u16string* pin = StoredPin(box))
        box->setText(QString::fromStdU16String(*pin));
}

bool InstallPage::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* box = qobject_cast<QLineEdit*>(watched);
    if (box != nullptr && (box == m_adminIdBox || box == m_adminPinBox || box == m_remotePinBox)) {
        // A popup (the box's own context menu) taking the focus and giving
        // it back is no leaving of the box: the text and its selection stay.
        const bool popup = (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn) &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
        if (popup)
            return CDefinedPropertyPage::eventFilter(watched, event);
        // Leaving a box stores its text and masks a PIN; entering a PIN box shows the PIN again.
        if (event->type() == QEvent::FocusOut)
            OnCredentialBoxFocusOut(box);
        else if (event->type() == QEvent::FocusIn)
            OnCredentialBoxFocusIn(box);
    }
    // An ambiguous mnemonic is left to the toolkit, which moves between the matching widgets
    // instead of clicking one.
    if (event->type() == QEvent::Shortcut && (watched == m_foundRadio || watched == m_ipRadio) &&
        !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        // Returning true consumes the shortcut, so the toolkit's delayed click does not follow.
        if (OnRadioShortcut(static_cast<QRadioButton*>(watched)))
            return true;
    }
    return CDefinedPropertyPage::eventFilter(watched, event);
}

bool InstallPage::OnRadioShortcut(QRadioButton* radio)
{
    // The toolkit clicks a button by its mnemonic only after a short
    // animation, so a Tab typed at once would find the new mode's controls
    // still disabled. The mode changes at once instead.
    if (!radio->isEnabled())
        return false;
    // A disabled radio returned false above and leaves the event to the toolkit. Otherwise the
    // focus moves as a mnemonic would move it, and the click emits clicked, which reaches
    // ApplySelectionMode.
    radio->setFocus(Qt::ShortcutFocusReason);
    radio->click();
    return true;
}

void InstallPage::SetFailedAddresses(const QStringList& addresses)
{
    // Once m_bHasRun is set, ShowListMenu adds the entry that ticks only these addresses.
    m_failedAddresses = addresses;
    m_bHasRun = true;
}

void InstallPage::CheckOnlyFailedDevices()
{
    // A cell still being edited is stored first, so the rows are read as the user sees them.
    m_list->CommitPendingEdit();
    // Every row is ticked or unticked: its address text must equal one of the failed addresses
    // exactly. Failed addresses that have no row are ignored.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetCheck(row, m_failedAddresses.contains(m_list->Model()->Address(row)));
}

void InstallPage::ShowListMenu(const QPoint& position)
{
    QMenu menu(this);
    // The object names let the autopilot find the actions.
    QAction* setCredentials = menu.addAction(UiString(IDS_MENU_SET_CREDENTIALS));
    setCredentials->setObjectName(QStringLiteral("setCredentials"));
    connect(setCredentials, &QAction::triggered, this, &InstallPage::AskCredentialsOfCheckedDevices);
    QAction* importCredentials = menu.addAction(UiString(IDS_MENU_IMPORT_CREDENTIALS));
    importCredentials->setObjectName(QStringLiteral("importCredentials"));
    connect(importCredentials, &QAction::triggered, this, &InstallPage::OnImportCredentialsChosen);
    // The failed-devices entry appears only after SetFailedAddresses has been called.
    if (m_bHasRun) {
        menu.addSeparator();
        QAction* checkFailed = menu.addAction(UiString(IDS_MENU_CHECK_FAILED));
        checkFailed->setObjectName(QStringLiteral("checkFailed"));
        connect(checkFailed, &QAction::triggered, this, &InstallPage::CheckOnlyFailedDevices);
    }
    // exec blocks until the menu closes.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void InstallPage::AskCredentialsOfCheckedDevices()
{
    m_list->CommitPendingEdit();
    // The ticked count goes to the dialog. SetCredentialsOfCheckedDevices checks the count again,
    // since it can also be called on its own.
    const int checked = m_list->Model()->CheckedCount();
    if (checked <= 0) {
        MessageBox::ShowString(this, IDS_SELECT_DEVICES);
        return;
    }
    BulkCredentialsDlg dialog(checked, window());
    if (dialog.exec() == QDialog::Accepted)
        SetCredentialsOfCheckedDevices(dialog.Credentials());
}

void InstallPage::SetCredentialsOfCheckedDevices(const DeviceCredentials& creds)
{
    m_list->CommitPendingEdit();
    DeviceListModel& rows = *m_list->Model();
    if (rows.CheckedCount() <= 0) {
        MessageBox::ShowString(this, IDS_SELECT_DEVICES);
        return;
    }
    // MergeCredentials keeps a row's text wherever creds is empty, so boxes left blank in the
    // dialog change nothing.
    for (int row = 0; row < rows.rowCount(); ++row)
        if (rows.IsChecked(row))
            rows.MergeCredentials(row, creds);
}

void InstallPage::OnImportCredentialsChosen()
{
    const QString filter = UiString(IDS_FILTER_CSV_FILES) + QStringLiteral(";;") + UiString(IDS_FILTER_ALL_FILES);
    const QString path = QFileDialog::getOpenFileName(this, UiString(IDS_IMPORT_CAPTION), QString(), filter);
    // A cancelled dialog gives an empty path, and nothing is imported.
    if (!path.isEmpty())
        ImportCredentials(path);
}

bool InstallPage::ImportCredentials(const QString& path)
{
    m_list->CommitPendingEdit();
    // A file that cannot be read or parsed leaves the model untouched, because the rows are merged
    // only after both steps succeed.
    const CredentialsImportResult result = ImportCredentialsFile(path.toStdString(), *m_list->Model());
    if (!result.bRead) {
        MessageBox::Show(this, UiString(IDS_IMPORT_FAILED).arg(QString::fromStdString(result.error)));
        return false;
    }
    // Addresses missing from the list do not make the import fail. Their count fills the message's
    // placeholder and the addresses follow, one per line.
    if (!result.notListed.isEmpty())
        MessageBox::Show(this,
                         UiString(IDS_IMPORT_NOT_LISTED).arg(result.notListed.size()) + QLatin1Char('\n') +
                             result.notListed.join(QLatin1Char('\n')));
    return true;
}

bool InstallPage::IsValidIPv4Text(const std::u16string& text)
{
    // The scope prefix reaches the free function of the same name; without it, the call would go
    // to this member.
    return ::IsValidIPv4Text(text);
}

int InstallPage::ValidatePage()
{
    // The table is built anew on every call, so a page that is not ready yet passes with it empty.
    m_session.SelectionTable.clear();
    if (m_bPageReady == 0)
        return 1;
    if (m_foundRadio->isChecked()) {
        // A cell still being edited (Setup pressed by its mnemonic) is stored
        // before the rows are read.
        m_list->CommitPendingEdit();
        const DeviceListModel& rows = *m_list->Model();
        if (rows.CheckedCount() <= 0) {
            MessageBox::ShowString(this, IDS_SELECT_DEVICES);
            return 0;
        }
        // Ticked rows whose address text does not parse are skipped without a message; each other
        // ticked row adds a copy of its credentials under its parsed address.
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.IsChecked(row))
                if (const std::optional<Ipv4Address> address = Ipv4Address::Parse(rows.Address(row).toStdU16String()))
                    m_session.SelectionTable[*address] = rows.Credentials(row);
        }
        return 1;
    }
    if (m_ipRadio->isChecked()) {
        // A box that still has the focus has not handed its text over yet.
        if (QLineEdit* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            if (focused == m_adminIdBox || focused == m_adminPinBox || focused == m_remotePinBox) {
                if (focused == m_adminIdBox)
                    m_strAdminId = focused->text().toStdU16String();
                else
                    *StoredPin(focused) = focused->text().toStdU16String();
            }
        // GetAddress fills the four parts; a return of 0 is taken as no address and the user is
        // asked for one.
        std::array<int, 4> fields {};
        if (m_address->GetAddress(fields) == 0) {
            MessageBox::ShowString(this, IDS_INPUT_IP);
            return 0;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", fields[0], fields[1], fields[2], fields[3]);
        // The ASCII text is widened char by char into UTF-16 for the parser.
        const std::u16string address(text, text + std::char_traits<char>::length(text));
        const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(address);
        // Both the parser and IsValidIPv4Text must accept the text; the single entry then takes
        // the three stored credentials.
        if (parsed && IsValidIPv4Text(address)) {
            DeviceCredentials& creds = m_session.SelectionTable[*parsed];
            creds.adminId = m_strAdminId;
            creds.adminPin = m_strAdminPin;
            creds.remotePin = m_strRemotePin;
            return 1;
        }
        MessageBox::ShowString(this, IDS_INPUT_VALID_IP);
        return 0;
    }
    // With neither mode chosen the page does not pass, and no message is shown.
    return 0;
}
