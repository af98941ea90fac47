#include "ui/widgets/CDefinedListEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "ui/WindowMessage.h"
#include "ui/widgets/PasswordEcho.h"

CDefinedListEdit::CDefinedListEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // The single line sits in the vertical middle of the cell.
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::ClickFocus);
    PasswordEcho::Apply(this);
}

void CDefinedListEdit::SetPasswordMode(bool password)
{
    if (password)
        PasswordEcho::Apply(this);
    else
        PasswordEcho::Remove(this);
}

void CDefinedListEdit::focusOutEvent(QFocusEvent* event)
{
    // A context menu of the editor keeps the edit going; every other way of
    // losing the focus (click elsewhere, Tab, another window, Enter) ends it.
    if (event->reason() != Qt::PopupFocusReason && parentWidget() != nullptr)
        WindowMessage::Post(parentWidget(), WM_END_CELL_EDIT, m_editSerial, 0);
    QLineEdit::focusOutEvent(event);
}

void CDefinedListEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // An edit cannot be abandoned; the key goes no further (it would
        // otherwise reach the dialog).
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focus moves to the list, which ends the edit; the key itself
        // does nothing more.
        if (parentWidget() != nullptr)
            parentWidget()->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}
