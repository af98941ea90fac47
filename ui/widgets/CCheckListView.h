#pragma once
// A report list with a check box in every row, grid lines, full-row
// selection of one row at most, and headings that are not buttons (no
// sorting). Column widths are fixed: a divider can be neither dragged nor
// double-clicked.
#include <QStringList>
#include <QTableWidget>

class CCheckListView : public QTableWidget {
    Q_OBJECT
public:
    explicit CCheckListView(QWidget* parent = nullptr);

    // Set-up; the owner calls it once.
    virtual void InitListView() = 0;

    // Appends a row: column i shows texts[i]. Returns the new row's index,
    // or -1 when texts is empty.
    int InsertRow(const QStringList& texts);
    // Rows whose check box reads ticked.
    virtual int GetCheckedCount();

    int GetItemCount() const { return rowCount(); }
    virtual bool GetCheck(int row);
    void SetCheck(int row, bool checked);
    QString GetItemText(int row, int column) const;
    void SetItemText(int row, int column, const QString& text);
    void DeleteAllItems();

signals:
    // A row's check box changed (by the user or by the program).
    void RowCheckChanged(int row, bool checked);

private:
    void OnItemChanged(QTableWidgetItem* item);
};
