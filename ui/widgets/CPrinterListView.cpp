#include "ui/widgets/CPrinterListView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>

#include "ui/widgets/CellEditDelegate.h"

CPrinterListView::CPrinterListView(QWidget* parent)
    : CCheckListView(parent), m_model(new DeviceListModel(this)), m_delegate(new CellEditDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Only a double-click edits: a key press on the list opens no editor.
    setEditTriggers(QAbstractItemView::DoubleClicked);
}

void CPrinterListView::InitListView()
{
    // W: the list's width less 20 pixels, measured once.
    const int w = width() - 20;
    const int wide = w * 15 / 43;
    const int narrow = w * 7 / 43;
    for (int column = 0; column < DeviceListModel::kColumnCount; ++column)
        horizontalHeader()->resizeSection(column, column == kColumnDeviceName ? wide : narrow);
    horizontalHeader()->setFont(font());
    // Rows as tight as a report list's: one line of text and the check box.
    const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    const int rowHeight = qMax(fontMetrics().height(), checkBox) + 6;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
}

int CPrinterListView::AddDevice(const QString& productName, const QString& address)
{
    return m_model->AddDevice(productName, address);
}

void CPrinterListView::ClearDevices()
{
    m_model->Clear();
}

DeviceCredentials CPrinterListView::GetRowCredentials(int row) const
{
    return m_model->Credentials(row);
}

void CPrinterListView::CommitPendingEdit()
{
    if (state() != EditingState || !m_editIndex.isValid())
        return;
    if (QWidget* editor = indexWidget(m_editIndex))
        m_delegate->EndEdit(editor);
}

bool CPrinterListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!CCheckListView::edit(index, trigger, event))
        return false;
    // True also when a click only toggled the check box: an editor is open
    // only if the view says so.
    if (state() == EditingState) {
        if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(index))) {
            m_editIndex = index;
            editor->deselect();
            editor->end(false);
        }
    }
    return true;
}

void CPrinterListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Below the rows: neither an edit nor the list's own handling.
    if (!index.isValid())
        return;
    // The edit starts here, whether or not the press before it reached the
    // list; only the credential cells open an editor.
    if (event->button() == Qt::LeftButton)
        edit(index, DoubleClicked, event);
    CCheckListView::mouseDoubleClickEvent(event);
}
