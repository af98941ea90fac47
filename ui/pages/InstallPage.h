#pragma once
// The device page: the devices found by the search, each with a check box
// and its own credentials in the list's cells, or one typed IPv4 address
// with one set of credentials. Searches by itself the first time it is
// shown, and whenever the user presses Search; ValidatePage turns the choice
// into SelectionTable.
#include <QString>
#include <QStringList>
#include <string>

#include "discovery/DeviceRecord.h"
#include "protocol/DeviceCredentials.h"
#include "ui/wizard/CDefinedPropertyPage.h"

class CPrinterListView;
class DeviceSearch;
class Ipv4AddressEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SelectAllCheckBox;

class InstallPage : public CDefinedPropertyPage {
    Q_OBJECT
public:
    InstallPage(InstallerSession& session, DeviceSearch& search);

    int OnPageShown() override;
    int ValidatePage() override;

    // rebuild: fill the list anew from DeviceTable; false changes no row.
    void RefreshDeviceList(bool rebuild);
    // Enables the controls of the chosen mode.
    void ApplySelectionMode();
    void UpdateSelectAllBox();
    // The address check of IP-address mode: the dotted-address parser
    // accepts the text and it is not 255.255.255.255.
    static bool IsValidIPv4Text(const std::u16string& text);

    // The addresses on which the latest Setup run did not install, for the
    // list's "Check only the devices that failed"; empty before a run.
    void SetFailedAddresses(const QStringList& addresses);
    // Ticks exactly the rows of those addresses.
    void CheckOnlyFailedDevices();

    // Credentials in bulk, from the list's menu. The non-empty texts go to
    // every ticked row; with no ticked row, "Please select devices." and
    // nothing changes.
    void SetCredentialsOfCheckedDevices(const DeviceCredentials& creds);
    // The menu entry: the dialog for the ticked rows (or the message when
    // none is ticked), then SetCredentialsOfCheckedDevices.
    void AskCredentialsOfCheckedDevices();
    // Reads a credentials CSV into the list's rows. A file that cannot be
    // read or parsed changes nothing and says why; rows for addresses not
    // in the list are counted and named in one message. False when the
    // file was not read.
    bool ImportCredentials(const QString& path);

    // Controls, for the autopilot.
    QRadioButton* FoundDevicesRadio() const { return m_foundRadio; }
    QRadioButton* IpAddressRadio() const { return m_ipRadio; }
    CPrinterListView* DeviceList() const { return m_list; }
    Ipv4AddressEdit* AddressControl() const { return m_address; }
    QLineEdit* AdminIdBox() const { return m_adminIdBox; }
    QLineEdit* AdminPinBox() const { return m_adminPinBox; }
    QLineEdit* RemotePinBox() const { return m_remotePinBox; }

    // The credentials of IP-address mode as last taken from the boxes.
    std::u16string m_strAdminId;
    std::u16string m_strAdminPin;
    std::u16string m_strRemotePin;

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunFirstSearch();
    // The search behind the progress dialog; its result once the dialog
    // has gone (StatusDlg::kNotStarted when it could not start).
    int RunSearch();
    // After a search: the list anew, unless the search never started.
    void OnSearchCompleted(int result);
    void OnCredentialBoxFocusOut(QLineEdit* box);
    void OnCredentialBoxFocusIn(QLineEdit* box);
    void ShowListMenu(const QPoint& position);
    void OnImportCredentialsChosen();
    bool OnRadioShortcut(QRadioButton* radio);
    // The PIN box's stored PIN (m_strAdminPin or m_strRemotePin); null for
    // the ID box.
    std::u16string* StoredPin(QLineEdit* box);

    DeviceSearch& m_search;
    QPushButton* m_searchButton = nullptr;
    QRadioButton* m_foundRadio = nullptr;
    QRadioButton* m_ipRadio = nullptr;
    SelectAllCheckBox* m_selectAll = nullptr;
    CPrinterListView* m_list = nullptr;
    Ipv4AddressEdit* m_address = nullptr;
    QLineEdit* m_adminIdBox = nullptr;
    QLineEdit* m_adminPinBox = nullptr;
    QLineEdit* m_remotePinBox = nullptr;
    QLabel* m_labels[3] = {nullptr, nullptr, nullptr};
    QStringList m_failedAddresses;
    bool m_bHasRun = false;  // a Setup run has ended
};
