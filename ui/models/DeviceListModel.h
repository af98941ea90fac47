#pragma once
// The rows of the device list: per device its product name, address, check
// mark and the credentials typed for it (administrator ID, administrator PIN,
// remote PIN). The view and its cell editor only show and edit what is kept
// here.
//
// Columns: 0 product name (with the check box), 1 address, 2 administrator
// ID in clear, 3 administrator PIN and 4 remote PIN. The display text of a
// PIN cell is "********" when a PIN is set, whatever its length, and empty
// otherwise; the edit role of the three credential cells gives the text
// itself, for the cell editor.
//
// Setting a credential that is not empty ticks its row; emptying every
// credential again never unticks it.
//
// Rows are kept in the numeric order of their addresses, so
// 10.0.0.9 comes before 10.0.0.10 whatever order they are added in. Every
// cell of a row has the same tooltip: the device's own name, its product
// name, address and versions, shown as plain text.
#include <QAbstractTableModel>
#include <QString>
#include <optional>
#include <vector>

#include "protocol/DeviceCredentials.h"

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kColumnDeviceName = 0, kColumnAddress, kColumnAdminId, kColumnAdminPin, kColumnRemotePin };
    static constexpr int kColumnCount = 5;
    // What shows of a PIN: "********" when one is set, whatever its
    // length; nothing otherwise.
    static QString MaskedPin(const std::u16string& pin);

    // What a row shows of a device besides its credentials. A version below
    // 0 is not known.
    struct DeviceInfo {
        QString productName;
        QString address;
        QString deviceName;
        double platformVersion = -1.0;
        double serviceVersion = -1.0;
    };

    explicit DeviceListModel(QObject* parent = nullptr);

    // Inserts a ticked row with empty credentials at its place in address
    // order; returns its index.
    int AddDevice(const QString& productName, const QString& address);
    int AddDevice(const DeviceInfo& device);
    // Drops every row and the credentials typed into it.
    void Clear();

    QString Address(int row) const;
    bool IsChecked(int row) const;
    // Ticked rows.
    int CheckedCount() const;
    // A copy of the row's credentials (three empty strings for a row that
    // does not exist).
    DeviceCredentials Credentials(int row) const;

    // The row of an address; -1 when the list has none.
    int RowOfAddress(const QString& address) const;
    // The non-empty texts of creds replace the row's; empty ones keep what
    // the row has. Like typing, a credential set this way ticks the row.
    void MergeCredentials(int row, const DeviceCredentials& creds);

    static bool IsCredentialColumn(int column);
    // The credential a column edits; none for the other columns.
    static std::optional<CredentialField> FieldOfColumn(int column);
    static int ColumnOfField(CredentialField field);
    // The string id of a field's column heading.
    static int HeadingId(CredentialField field);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Check state of column 0, and the edit role of the credential columns.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Row {
        DeviceInfo device;
        bool checked = true;
        DeviceCredentials credentials;
    };

    QString ToolTip(const Row& row) const;

    bool IsCell(const QModelIndex& index) const;
    bool SetChecked(int row, bool checked);
    bool SetCredential(int row, int column, const QString& text);

    std::vector<Row> m_rows;
};
