/*
 * Sets up a table view that selects at most one whole row, cannot be sorted and opens no editors,
 * then reads or writes check marks and cell text through whatever model is attached. Each accessor
 * checks for a missing model first, so before setModel it returns zero, false or an empty string,
 * or does nothing.
 */
#include "ui/widgets/CCheckListView.h"

#include <QHeaderView>

CCheckListView::CCheckListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing is off by default, so a subclass that wants in-place editors has to set its own
    // triggers.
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
}

int CCheckListView::GetItemCount() const
{
    return model() != nullptr ? model()->rowCount() : 0;
}

int CCheckListView::GetCheckedCount() const
{
    int count = 0;
    // GetItemCount is asked again on each pass, so counting costs one model lookup per row plus
    // one row count.
    for (int row = 0; row < GetItemCount(); ++row)
        count += GetCheck(row) ? 1 : 0;
    return count;
}

bool CCheckListView::GetCheck(int row) const
{
    // Only the check state of column 0 counts, and a PartiallyChecked row reads as not checked
    // because only Qt::Checked compares equal.
    return model() != nullptr && model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CCheckListView::SetCheck(int row, bool checked)
{
    if (model() != nullptr)
        model()->setData(model()->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

QString CCheckListView::GetItemText(int row, int column) const
{
    return model() != nullptr ? model()->index(row, column).data(Qt::DisplayRole).toString() : QString();
}
