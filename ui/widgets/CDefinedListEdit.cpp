#include "ui/widgets/CDefinedListEdit.h"

#include <QKeyEvent>

#include "ui/widgets/PasswordEcho.h"

CDefinedListEdit::CDefinedListEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // The cell's own text, drawn below the editor, does not show through.
    setAutoFillBackground(true);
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
