#pragma once
// The three-state "Select all/Unselect all" box of the device list. Its state
// never changes by itself: a click ticks every row and shows it checked, or,
// when it shows checked, unticks every row and shows it unchecked. When a
// row's check box changes, the box follows the ticked count (unchecked for
// none, partly checked for some, checked for all), unless m_bUpdatingChecks
// is set.
#include <QCheckBox>

class CCheckListView;

class SelectAllCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit SelectAllCheckBox(QWidget* parent = nullptr);

    // The list whose rows the box ticks and follows.
    void SetList(CCheckListView* list);

    // Sets the box from the ticked rows.
    void UpdateSelectAllBox();

    // While set, changes of row check boxes do not recompute the box.
    void SetUpdatingChecks(bool updating) { m_bUpdatingChecks = updating; }
    bool IsUpdatingChecks() const { return m_bUpdatingChecks; }

protected:
    void nextCheckState() override;  // the state only changes by program

private:
    void OnClicked();
    void OnRowCheckChanged();

    CCheckListView* m_list = nullptr;
    bool m_bUpdatingChecks = false;
};
