#include "ui/widgets/CCheckListView.h"

#include <QHeaderView>

namespace {
// The check state a row was last seen with, kept on its first item so a
// change of text is not taken for a change of the check box.
constexpr int kLastCheckRole = Qt::UserRole + 1;
}  // namespace

CCheckListView::CCheckListView(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setVisible(false);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    // Fixed sections: a divider can be neither dragged nor double-clicked.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QTableWidget::itemChanged, this, &CCheckListView::OnItemChanged);
}

int CCheckListView::InsertRow(const QStringList& texts)
{
    if (texts.isEmpty())
        return -1;
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        auto* item = new QTableWidgetItem(column < texts.size() ? texts[column] : QString());
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (column == 0) {
            flags |= Qt::ItemIsUserCheckable;
            item->setData(Qt::CheckStateRole, Qt::Unchecked);
            item->setData(kLastCheckRole, false);
        }
        item->setFlags(flags);
        setItem(row, column, item);
    }
    return row;
}

int CCheckListView::GetCheckedCount()
{
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (CCheckListView::GetCheck(row))
            ++count;
    }
    return count;
}

bool CCheckListView::GetCheck(int row)
{
    const QTableWidgetItem* first = item(row, 0);
    return first != nullptr && first->checkState() == Qt::Checked;
}

void CCheckListView::SetCheck(int row, bool checked)
{
    QTableWidgetItem* first = item(row, 0);
    if (first != nullptr)
        first->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QString CCheckListView::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

void CCheckListView::SetItemText(int row, int column, const QString& text)
{
    QTableWidgetItem* cell = item(row, column);
    if (cell != nullptr)
        cell->setText(text);
}

void CCheckListView::DeleteAllItems()
{
    setRowCount(0);
}

void CCheckListView::OnItemChanged(QTableWidgetItem* changed)
{
    if (changed == nullptr || changed->column() != 0)
        return;
    const bool checked = changed->checkState() == Qt::Checked;
    if (changed->data(kLastCheckRole).toBool() == checked)
        return;
    {
        const QSignalBlocker blocker(this);
        changed->setData(kLastCheckRole, checked);
    }
    emit RowCheckChanged(changed->row(), checked);
}
