/*
 * A Qt table model of found devices, one row per device, kept sorted by address, each with a check
 * state and credential fields. AddDevice inserts each device at its sorted place. The check lives
 * on the device-name column, and credentials live on the columns ColumnOfField derives from
 * CredentialField. Views change rows through setData, which routes to SetChecked or SetCredential.
 * Both emit dataChanged, and any non-empty credential ticks its row. PIN cells display a fixed
 * mask and give the real text only in the edit role.
 */
#include "ui/models/DeviceListModel.h"

#include <QStringList>
#include <algorithm>

#include "foundation/Ipv4Address.h"
#include "foundation/StringTable.h"
#include "ui/forms/UiStrings.h"

// The mask is always eight asterisks, so it shows only whether a PIN is set and says nothing of
// its length.
QString DeviceListModel::MaskedPin(const std::u16string& pin)
{
    return pin.empty() ? QString() : QStringLiteral("********");
}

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
    // FieldOfColumn decides which columns hold a credential. The returned pointer is const when
    // creds is const.
    const std::optional<CredentialField> field = DeviceListModel::FieldOfColumn(column);
    return field ? &creds.Field(*field) : nullptr;
}

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool DeviceListModel::IsCell(const QModelIndex& index) const
{
    // Rejects indexes of other models and indexes past the current rows or columns, such as ones
    // kept from before a Clear.
    return index.isValid() && index.model() == this && index.row() < rowCount() && index.column() < kColumnCount;
}

int DeviceListModel::AddDevice(const QString& productName, const QString& address)
{
    DeviceInfo device;
    device.productName = productName;
    device.address = address;
    return AddDevice(device);
}

int DeviceListModel::AddDevice(const DeviceInfo& device)
{
    // After every row that does not come later: equal addresses keep the
    // order in which they were added.
    const auto place =
        std::upper_bound(m_rows.begin(), m_rows.end(), device.address, [](const QString& address, const Row& row) {
            return AddressLess16(address.toStdU16String(), row.device.address.toStdU16String());
        });
    // The returned row is where the device landed, which can be ahead of rows added earlier.
    const int row = static_cast<int>(place - m_rows.begin());
    beginInsertRows(QModelIndex(), row, row);
    // A new row starts ticked, with empty credentials.
    m_rows.insert(place, Row {device, true, {}});
    endInsertRows();
    return row;
}

void DeviceListModel::Clear()
{
    // A reset rather than row removal, so views drop every index they hold.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString DeviceListModel::Address(int row) const
{
    // An out-of-range row gives an empty address.
    return row >= 0 && row < rowCount() ? m_rows[row].device.address : QString();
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

int DeviceListModel::RowOfAddress(const QString& address) const
{
    // Exact text match, and the first row wins when addresses repeat.
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].device.address == address)
            return static_cast<int>(row);
    return -1;
}

void DeviceListModel::MergeCredentials(int row, const DeviceCredentials& creds)
{
    if (row < 0 || row >= rowCount())
        return;
    // Only non-empty fields are copied, so a merge never clears a credential already entered. Each
    // copy goes through SetCredential and so ticks the row.
    for (const CredentialField field : kCredentialFields)
        if (!creds.Field(field).empty())
            SetCredential(row, ColumnOfField(field), FromU16(creds.Field(field)));
}

bool DeviceListModel::IsCredentialColumn(int column)
{
    return FieldOfColumn(column).has_value();
}

std::optional<CredentialField> DeviceListModel::FieldOfColumn(int column)
{
    // The device-name and address columns match no field and give nullopt.
    for (const CredentialField field : kCredentialFields)
        if (ColumnOfField(field) == column)
            return field;
    return std::nullopt;
}

int DeviceListModel::ColumnOfField(CredentialField field)
{
    // The credential columns follow the address, in the fields' order.
    return kColumnAdminId + static_cast<int>(field);
}

int DeviceListModel::HeadingId(CredentialField field)
{
    switch (field) {
    case CredentialField::AdminId: return IDS_COLUMN_ADMIN_ID;
    case CredentialField::AdminPin: return IDS_COLUMN_ADMIN_PIN;
    case CredentialField::RemotePin: return IDS_COLUMN_REMOTE_PIN;
    }
    // This line is reached only for a field value outside the cases above.
    return IDS_COLUMN_ADMIN_ID;
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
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
    if (role == Qt::ToolTipRole)
        return ToolTip(row);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case kColumnDeviceName: return row.device.productName;
    case kColumnAddress: return row.device.address;
    case kColumnAdminId: return FromU16(row.credentials.adminId);
    default: break;
    }
    // Other columns are read through CredentialOf. In the edit role the stored text is returned,
    // so an editor opens with the real value.
    const std::u16string& pin = *CredentialOf(row.credentials, column);
    if (role == Qt::EditRole)
        return FromU16(pin);
    // A PIN cell never shows the PIN, nor its length.
    return MaskedPin(pin);
}

QString DeviceListModel::ToolTip(const Row& row) const
{
    // A negative version shows as "-": -1.0 gives "-", and 2.5 gives "2.5".
    const auto version = [](double value) { return value >= 0.0 ? QString::number(value) : QStringLiteral("-"); };
    const auto empty = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    const QStringList lines {
        UiString(IDS_TIP_DEVICE_NAME).arg(empty(row.device.deviceName)),
        UiString(IDS_TIP_PRODUCT_NAME).arg(empty(row.device.productName)),
        UiString(IDS_TIP_ADDRESS).arg(row.device.address),
        UiString(IDS_TIP_PLATFORM_VERSION).arg(version(row.device.platformVersion)),
        UiString(IDS_TIP_SERVICE_VERSION).arg(version(row.device.serviceVersion)),
    };
    // Names come from the network: a tooltip that looks like markup would be
    // shown as rich text, so every line is escaped and the whole is given as
    // rich text that shows exactly these characters.
    QStringList escaped;
    for (const QString& line : lines)
        escaped << line.toHtmlEscaped();
    // white-space:pre keeps the spaces in the escaped lines, which are joined with <br/>.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(escaped.join(QStringLiteral("<br/>")));
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        const std::optional<CredentialField> field = FieldOfColumn(section);
        // Credential columns take their field's heading, then the device-name column its own; any
        // other section gets the IP address heading.
        return UiString(field                              ? HeadingId(*field)
                            : section == kColumnDeviceName ? IDS_COLUMN_DEVICE_NAME
                                                           : IDS_COLUMN_IP_ADDRESS);
    }
    // A heading wider than its column goes on to a second line.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment::fromInt(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap));
    return {};
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    if (!IsCell(index))
        return Qt::NoItemFlags;
    // Every cell is enabled and selectable. The address column gets nothing more.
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
    // Other roles and columns return false, so the view knows nothing was stored.
    return false;
}

bool DeviceListModel::SetChecked(int row, bool checked)
{
    // dataChanged goes out only when the state actually changes. The call still returns true, so
    // setData reports success.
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
    // Both roles change together, because the display of a PIN cell depends on whether it is
    // empty.
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    // Typing into an unticked row ticks it; emptying the cells never unticks.
    if (!creds.adminId.empty() || !creds.adminPin.empty() || !creds.remotePin.empty())
        SetChecked(row, true);
    return true;
}
