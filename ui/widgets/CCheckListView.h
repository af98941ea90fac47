#pragma once
// A report list over a table model whose column 0 carries a check box per
// row: grid lines, full-row selection of one row at most, and headings that
// are not buttons (no sorting). Column widths are fixed: a divider can be
// neither dragged nor double-clicked. The rows and their check marks live in
// the model; the calls below only read or set them there.
#include <QString>
#include <QTableView>

class CCheckListView : public QTableView {
    Q_OBJECT
public:
    explicit CCheckListView(QWidget* parent = nullptr);

    // Set-up; the owner calls it once, after the model is set.
    virtual void InitListView() = 0;

    int GetItemCount() const;
    // Rows whose check box reads ticked.
    int GetCheckedCount() const;
    bool GetCheck(int row) const;
    void SetCheck(int row, bool checked);
    // The text a cell shows.
    QString GetItemText(int row, int column) const;
};
