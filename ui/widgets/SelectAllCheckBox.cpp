/*
 * Keeps a tristate check box in step with a model's column-0 check marks, and ticks or unticks
 * every row when the box is clicked. SetModel connects the model's dataChanged and rowsInserted
 * signals, and each change recounts the checked rows to choose unchecked, partial or checked.
 * OnClicked raises a flag while it writes every row, so the per-row change signals do not recount
 * midway, and then sets the final state once.
 */
#include "ui/widgets/SelectAllCheckBox.h"

#include <QAbstractItemModel>

SelectAllCheckBox::SelectAllCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setTristate(true);
    connect(this, &QCheckBox::clicked, this, &SelectAllCheckBox::OnClicked);
}

void SelectAllCheckBox::SetModel(QAbstractItemModel* model)
{
    // Drops every connection from the old model to this box, so a replaced model no longer drives
    // it.
    if (m_model != nullptr)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model == nullptr)
        return;
    connect(m_model, &QAbstractItemModel::dataChanged, this, &SelectAllCheckBox::OnDataChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SelectAllCheckBox::OnRowCheckChanged);
}

int SelectAllCheckBox::RowCount() const
{
    return m_model != nullptr ? m_model->rowCount() : 0;
}

int SelectAllCheckBox::CheckedCount() const
{
    int count = 0;
    for (int row = 0; row < RowCount(); ++row)
        count += m_model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
    return count;
}

// Overriding this with nothing stops QCheckBox from stepping into the partial state on a click.
void SelectAllCheckBox::nextCheckState()
{
    // A click does not change the state by itself; OnClicked sets it.
}

void SelectAllCheckBox::UpdateSelectAllBox()
{
    const int checked = CheckedCount();
    // With three rows and one ticked, the box shows PartiallyChecked; with no rows, checked is 0,
    // so it shows unchecked.
    if (checked <= 0)
        setCheckState(Qt::Unchecked);
    else if (checked < RowCount())
        setCheckState(Qt::PartiallyChecked);
    else
        setCheckState(Qt::Checked);
}

void SelectAllCheckBox::OnClicked()
{
    m_bUpdatingChecks = true;
    // Any state but Checked, partial included, ticks every row; only a fully checked box unticks
    // them.
    const bool tick = checkState() != Qt::Checked;
    for (int row = 0; row < RowCount(); ++row)
        m_model->setData(m_model->index(row, 0), tick ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    m_bUpdatingChecks = false;
}

void SelectAllCheckBox::OnDataChanged(const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles)
{
    // Only the check boxes of column 0 count, not a change of a cell's text.
    if (topLeft.column() == 0 && (roles.isEmpty() || roles.contains(Qt::CheckStateRole)))
        OnRowCheckChanged();
}

void SelectAllCheckBox::OnRowCheckChanged()
{
    if (!m_bUpdatingChecks)
        UpdateSelectAllBox();
}
