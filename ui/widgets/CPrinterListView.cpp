#include "ui/widgets/CPrinterListView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

#include "foundation/StringTable.h"
#include "ui/WindowMessage.h"
#include "ui/templates/UiStrings.h"
#include "ui/widgets/CDefinedListEdit.h"

const QString CPrinterListView::kPinMask = QStringLiteral("********");

namespace {

std::u16string ToU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

QString FromU16(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CPrinterListView::CPrinterListView(QWidget* parent) : CCheckListView(parent) {}

void CPrinterListView::InitListView()
{
    if (m_editor == nullptr) {
        // The editor: a child of the list, hidden except while a cell is
        // edited, with the list's font. It follows the list in the focus
        // chain, so Tab from the editor goes where Tab from the list goes.
        m_editor = new CDefinedListEdit(this);
        m_editor->setObjectName(QStringLiteral("cellEditor"));
        m_editor->hide();
        m_editor->setFont(font());
        QWidget::setTabOrder(this, m_editor);
    }

    // W: the list's width less 20 pixels, measured once.
    const int w = width() - 20;
    const int wide = w * 15 / 43;
    const int narrow = w * 7 / 43;
    setColumnCount(5);
    const int headings[5] = {IDS_COLUMN_DEVICE_NAME, IDS_COLUMN_IP_ADDRESS, IDS_COLUMN_ADMIN_ID, IDS_COLUMN_ADMIN_PIN,
                             IDS_COLUMN_REMOTE_PIN};
    for (int column = 0; column < 5; ++column) {
        auto* heading = new QTableWidgetItem(UiString(headings[column]));
        heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHorizontalHeaderItem(column, heading);
        horizontalHeader()->resizeSection(column, column == 0 ? wide : narrow);
    }
    horizontalHeader()->setFont(font());
    // Rows as tight as a report list's: one line of text and the check box.
    const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    const int rowHeight = qMax(fontMetrics().height(), checkBox) + 6;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
}

int CPrinterListView::AddDevice(const QString& productName, const QString& address)
{
    const int row = InsertRow({productName, address});
    if (row >= 0)
        SetCheck(row, true);
    return row;
}

void CPrinterListView::ClearDevices()
{
    CommitPendingEdit();
    m_credentialStore.clear();
    DeleteAllItems();
}

DeviceCredentials CPrinterListView::GetRowCredentials(int row)
{
    CommitPendingEdit();
    const auto entry = m_credentialStore.find(ToU16(GetItemText(row, kColumnAddress)));
    return entry != m_credentialStore.end() ? entry->second : DeviceCredentials {};
}

int CPrinterListView::GetCheckedCount()
{
    CommitPendingEdit();
    return CCheckListView::GetCheckedCount();
}

bool CPrinterListView::GetCheck(int row)
{
    CommitPendingEdit();
    return CCheckListView::GetCheck(row);
}

void CPrinterListView::CommitPendingEdit()
{
    if (m_nEditRow != -1 && m_nEditColumn != -1)
        EndCellEdit();
}

void CPrinterListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;  // no row: neither an edit nor the list's own handling
    const int column = index.column();
    if (event->button() == Qt::LeftButton &&
        (column == kColumnAdminId || column == kColumnAdminPin || column == kColumnRemotePin))
        StartCellEdit(index.row(), column);
    CCheckListView::mouseDoubleClickEvent(event);
}

void CPrinterListView::StartCellEdit(int row, int column)
{
    // The end of a running edit is stored before the next one starts, even
    // when its end message is still queued behind this double-click.
    CommitPendingEdit();

    const QRect cell = visualRect(model()->index(row, column));
    m_editor->setGeometry(QRect(viewport()->mapTo(this, cell.topLeft()), cell.size()));
    m_editor->show();
    m_editor->raise();

    const DeviceCredentials creds = GetRowCredentials(row);
    if (column == kColumnAdminId) {
        m_editor->SetPasswordMode(false);
        m_editor->setText(FromU16(creds.adminId));
    } else {
        m_editor->SetPasswordMode(true);
        m_editor->setText(FromU16(column == kColumnAdminPin ? creds.adminPin : creds.remotePin));
    }
    // Each edit has its own number; the editor's end message carries it, so
    // the end message of an earlier edit cannot end this one.
    m_editor->SetEditSerial(++m_editSerial);
    m_nEditRow = row;
    m_nEditColumn = column;
    m_editor->setFocus(Qt::MouseFocusReason);
    m_editor->end(false);
}

void CPrinterListView::EndCellEdit()
{
    m_editor->hide();
    if (m_nEditRow == -1 || m_nEditColumn == -1)
        return;
    const int row = m_nEditRow;
    const int column = m_nEditColumn;
    m_nEditRow = -1;
    m_nEditColumn = -1;

    const QString text = m_editor->text();
    const std::u16string key = ToU16(GetItemText(row, kColumnAddress));
    DeviceCredentials creds;
    if (const auto entry = m_credentialStore.find(key); entry != m_credentialStore.end())
        creds = entry->second;
    if (column == kColumnAdminId) {
        creds.adminId = ToU16(text);
        SetItemText(row, column, text);
    } else {
        (column == kColumnAdminPin ? creds.adminPin : creds.remotePin) = ToU16(text);
        SetItemText(row, column, text.isEmpty() ? QString() : kPinMask);
    }
    // The editor keeps no copy of a PIN once the edit has ended.
    m_editor->clear();

    // Typing into an unticked row ticks it; emptying the cells never unticks.
    if (!CCheckListView::GetCheck(row) &&
        (!creds.adminId.empty() || !creds.adminPin.empty() || !creds.remotePin.empty()))
        SetCheck(row, true);
    m_credentialStore[key] = creds;
}

bool CPrinterListView::event(QEvent* event)
{
    if (const WindowMessage* message = WindowMessage::As(event, WM_END_CELL_EDIT)) {
        // Only the end of the edit on show counts; an edit that was already
        // stored (CommitPendingEdit) leaves a stale message behind.
        if (message->WParam() == m_editSerial)
            EndCellEdit();
        return true;
    }
    return CCheckListView::event(event);
}
