#pragma once
// Shows the device list's cells and opens CDefinedListEdit over a credential
// cell: plain text for the administrator ID, every character as "*" for the
// two PINs, with the cell's real value (never the mask) as its text.
//
// The edit ends, and its text is stored, when the editor loses the focus in
// any way but to its own context menu: a click elsewhere, Tab, another
// window, or Enter (which the editor answers by giving the focus to the
// list). Escape does nothing and the edit goes on: an edit cannot be
// abandoned. The item view's own key handling (Escape reverts, Tab opens the
// next cell) therefore never sees the editor's keys.
#include <QStyledItemDelegate>

class CellEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CellEditDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The editor forgets its text (a PIN) at once, not when it is deleted.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Stores the editor's text and closes it.
    void EndEdit(QWidget* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
