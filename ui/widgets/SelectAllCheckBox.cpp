#include "ui/widgets/SelectAllCheckBox.h"

#include "ui/widgets/CCheckListView.h"

SelectAllCheckBox::SelectAllCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setTristate(true);
    connect(this, &QCheckBox::clicked, this, &SelectAllCheckBox::OnClicked);
}

void SelectAllCheckBox::SetList(CCheckListView* list)
{
    if (m_list != nullptr)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    if (m_list != nullptr)
        connect(m_list, &CCheckListView::RowCheckChanged, this, &SelectAllCheckBox::OnRowCheckChanged);
}

void SelectAllCheckBox::nextCheckState()
{
    // A click does not change the state by itself; OnClicked sets it.
}

void SelectAllCheckBox::UpdateSelectAllBox()
{
    const int rows = m_list != nullptr ? m_list->GetItemCount() : 0;
    const int checked = m_list != nullptr ? m_list->GetCheckedCount() : 0;
    if (checked <= 0)
        setCheckState(Qt::Unchecked);
    else if (checked < rows)
        setCheckState(Qt::PartiallyChecked);
    else
        setCheckState(Qt::Checked);
}

void SelectAllCheckBox::OnClicked()
{
    m_bUpdatingChecks = true;
    const bool tick = checkState() != Qt::Checked;
    if (m_list != nullptr) {
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            m_list->SetCheck(row, tick);
    }
    setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    m_bUpdatingChecks = false;
}

void SelectAllCheckBox::OnRowCheckChanged()
{
    if (!m_bUpdatingChecks)
        UpdateSelectAllBox();
}
