#pragma once
// The three-state "Select all/Unselect all" box of the device list. Its state
// never changes by itself: a click ticks every row and shows it checked, or,
// when it shows checked, unticks every row and shows it unchecked. When a
// row's check mark changes in the model, or rows are added (they come
// ticked), the box follows the ticked count (unchecked for none, partly
// checked for some, checked for all), unless m_bUpdatingChecks is set.
// Removing rows is no change of a check mark: the box then keeps its state.
#include <QCheckBox>
#include <QList>
#include <QPointer>

class QAbstractItemModel;

class SelectAllCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit SelectAllCheckBox(QWidget* parent = nullptr);

    // The rows the box ticks and follows: the check state of column 0.
    void SetModel(QAbstractItemModel* model);

    // Sets the box from the ticked rows.
    void UpdateSelectAllBox();

    // While set, changes of row check boxes do not recompute the box.
    void SetUpdatingChecks(bool updating) { m_bUpdatingChecks = updating; }
    bool IsUpdatingChecks() const { return m_bUpdatingChecks; }

protected:
    void nextCheckState() override;  // the state only changes by program

private:
    void OnClicked();
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void OnRowCheckChanged();
    int RowCount() const;
    int CheckedCount() const;

    QPointer<QAbstractItemModel> m_model;
    bool m_bUpdatingChecks = false;
};
