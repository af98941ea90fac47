#include "ui/widgets/CellEditDelegate.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "ui/models/DeviceListModel.h"
#include "ui/widgets/CDefinedListEdit.h"

CellEditDelegate::CellEditDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* CellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const std::optional<CredentialField> field = DeviceListModel::FieldOfColumn(index.column());
    if (!field)
        return nullptr;
    auto* editor = new CDefinedListEdit(parent);
    editor->SetPasswordMode(IsPinField(*field));
    return editor;
}

void CellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<CDefinedListEdit*>(editor))
        edit->setText(index.data(Qt::EditRole).toString());
}

void CellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<CDefinedListEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void CellEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    // The whole cell: the editor centres its line vertically itself.
    editor->setGeometry(option.rect);
}

void CellEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<CDefinedListEdit*>(editor))
        edit->clear();
    QStyledItemDelegate::destroyEditor(editor, index);
}

void CellEditDelegate::EndEdit(QWidget* editor)
{
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool CellEditDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<CDefinedListEdit*>(watched);
    if (editor == nullptr)
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Escape belongs to the editor (which ignores it), not to a shortcut.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason)
            return false;  // the editor's context menu: the edit goes on
        QWidget* view = editor->parentWidget();
        EndEdit(editor);
        // Back in the window, the focus is on the list, not on a closed editor.
        if (reason == Qt::ActiveWindowFocusReason && view != nullptr)
            view->setFocus(Qt::OtherFocusReason);
        return false;
    }
    default:
        // Keys go to the editor itself (Escape, Enter) or take the widget's
        // own path (Tab moves the focus, which ends the edit).
        return false;
    }
}
