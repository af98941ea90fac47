#pragma once
// The device list: product name, address, administrator ID, administrator
// PIN and remote PIN per row, with a check box. A double-click on one of the
// three credential cells opens the in-place editor over it; the credentials
// typed are kept per address (column 1) in m_credentialStore. PIN cells show
// "********" when a PIN is stored and never the PIN itself.
#include <QString>
#include <map>
#include <string>

#include "protocol/DeviceCredentials.h"
#include "ui/widgets/CCheckListView.h"

class CDefinedListEdit;

class CPrinterListView : public CCheckListView {
    Q_OBJECT
public:
    enum Column { kColumnDeviceName = 0, kColumnAddress, kColumnAdminId, kColumnAdminPin, kColumnRemotePin };

    explicit CPrinterListView(QWidget* parent = nullptr);

    // Columns (headings in the wizard's language, widths from the list's
    // width W = width - 20: W*15/43 and four times W*7/43), the editor, and
    // the list's look.
    void InitListView() override;

    // Appends a ticked row for a device; returns its index.
    int AddDevice(const QString& productName, const QString& address);
    // Drops every stored credential, then every row.
    void ClearDevices();
    // A copy of the credentials stored for the row's address (three empty
    // strings when none). A pending cell edit is stored first.
    DeviceCredentials GetRowCredentials(int row);

    int GetCheckedCount() override;
    bool GetCheck(int row) override;

    // Ends a running cell edit now and stores its text (the posted
    // WM_END_CELL_EDIT of that edit then does nothing). Anything that reads
    // credentials or check marks calls this first, so a value typed just
    // before is never lost.
    void CommitPendingEdit();

    CDefinedListEdit* Editor() const { return m_editor; }
    int EditRow() const { return m_nEditRow; }
    int EditColumn() const { return m_nEditColumn; }
    // Test access: the stored credentials of an address.
    const std::map<std::u16string, DeviceCredentials>& CredentialStore() const { return m_credentialStore; }

    static const QString kPinMask;  // "********"

protected:
    bool event(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void StartCellEdit(int row, int column);
    void EndCellEdit();

    CDefinedListEdit* m_editor = nullptr;
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    std::map<std::u16string, DeviceCredentials> m_credentialStore;
    quintptr m_editSerial = 0;  // numbers the edits, to match their end messages
};
