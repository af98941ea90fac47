#include "ui/models/DeviceListModel.h"

#include "foundation/StringTable.h"
#include "ui/templates/UiStrings.h"

const QString DeviceListModel::kPinMask = QStringLiteral("********");

namespace {

QString FromU16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// The credential a column edits; null for the other columns. Creds is
// DeviceCredentials, const or not.
template <class Creds>
auto CredentialOf(Creds& creds, int column) -> decltype(&creds.adminId)
{
    switch (column) {
    case DeviceListModel::kColumnAdminId: return &creds.adminId;
    case DeviceListModel::kColumnAdminPin: return &creds.adminPin;
    case DeviceListModel::kColumnRemotePin: return &creds.remotePin;
    default: return nullptr;
    }
}

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool DeviceListModel::IsCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount() && index.column() < kColumnCount;
}

int DeviceListModel::AddDevice(const QString& productName, const QString& address)
{
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row {productName, address, true, {}});
    endInsertRows();
    return row;
}

void DeviceListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString DeviceListModel::Address(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[row].address : QString();
}

bool DeviceListModel::IsChecked(int row) const
{
    return row >= 0 && row < rowCount() && m_rows[row].checked;
}

int DeviceListModel::CheckedCount() const
{
    int count = 0;
    for (const Row& row : m_rows)
        count += row.checked ? 1 : 0;
    return count;
}

DeviceCredentials DeviceListModel::Credentials(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[row].credentials : DeviceCredentials {};
}

bool DeviceListModel::IsCredentialColumn(int column)
{
    return column == kColumnAdminId || column == kColumnAdminPin || column == kColumnRemotePin;
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!IsCell(index))
        return {};
    const Row& row = m_rows[index.row()];
    const int column = index.column();
    if (role == Qt::CheckStateRole)
        return column == kColumnDeviceName ? QVariant(row.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case kColumnDeviceName: return row.productName;
    case kColumnAddress: return row.address;
    case kColumnAdminId: return FromU16(row.credentials.adminId);
    default: break;
    }
    const std::u16string& pin = *CredentialOf(row.credentials, column);
    if (role == Qt::EditRole)
        return FromU16(pin);
    // A PIN cell never shows the PIN, nor its length.
    return pin.empty() ? QString() : kPinMask;
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const int kHeadings[kColumnCount] = {IDS_COLUMN_DEVICE_NAME, IDS_COLUMN_IP_ADDRESS, IDS_COLUMN_ADMIN_ID,
                                                IDS_COLUMN_ADMIN_PIN, IDS_COLUMN_REMOTE_PIN};
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return UiString(kHeadings[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    if (!IsCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kColumnDeviceName)
        flags |= Qt::ItemIsUserCheckable;
    if (IsCredentialColumn(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DeviceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!IsCell(index))
        return false;
    if (role == Qt::CheckStateRole && index.column() == kColumnDeviceName)
        return SetChecked(index.row(), value.toInt() == Qt::Checked);
    if (role == Qt::EditRole && IsCredentialColumn(index.column()))
        return SetCredential(index.row(), index.column(), value.toString());
    return false;
}

bool DeviceListModel::SetChecked(int row, bool checked)
{
    if (m_rows[row].checked != checked) {
        m_rows[row].checked = checked;
        const QModelIndex cell = index(row, kColumnDeviceName);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
    return true;
}

bool DeviceListModel::SetCredential(int row, int column, const QString& text)
{
    DeviceCredentials& creds = m_rows[row].credentials;
    *CredentialOf(creds, column) = text.toStdU16String();
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    // Typing into an unticked row ticks it; emptying the cells never unticks.
    if (!creds.adminId.empty() || !creds.adminPin.empty() || !creds.remotePin.empty())
        SetChecked(row, true);
    return true;
}
