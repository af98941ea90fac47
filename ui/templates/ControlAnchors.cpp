/*
 * Repositions a dialog's controls whenever that dialog is resized. The constructor installs this
 * object as the dialog's event filter, Add records each control with its pixel rectangle and
 * anchor bits, and Apply recomputes every rectangle from how far the dialog has grown beyond the
 * reference size. Of finds the instance as a direct child of the dialog, and SetReferenceSize uses
 * it to change the reference and re-place the controls at once.
 */
#include "ui/templates/ControlAnchors.h"

#include <QEvent>
#include <QWidget>

#include "ui/templates/DialogTemplate.h"

ControlAnchors::ControlAnchors(QWidget* dialog, QSize templateSize)
    : QObject(dialog), m_dialog(dialog), m_referenceSize(templateSize)
{
    setObjectName(QStringLiteral("controlAnchors"));
    dialog->installEventFilter(this);
}

ControlAnchors* ControlAnchors::Of(QWidget* dialog)
{
    // An empty name matches any name, so this returns the dialog's first direct child of this
    // type; it is null for a null dialog or for one without anchors.
    return dialog ? dialog->findChild<ControlAnchors*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ControlAnchors::SetReferenceSize(QWidget* dialog, QSize size)
{
    if (ControlAnchors* anchors = Of(dialog)) {
        anchors->m_referenceSize = size;
        anchors->Apply();
    }
}

void ControlAnchors::Add(QWidget* control, QRect templateRect, unsigned anchor)
{
    m_entries.push_back(Entry {control, templateRect, anchor});
}

void ControlAnchors::Apply()
{
    // Growth is clamped at zero, so a dialog smaller than the reference leaves every control at
    // its template rectangle. For example, a width of 700 against a reference of 676 gives dx 24:
    // a left-and-right control widens by 24 and a right-only one moves 24 to the right.
    const int dx = qMax(0, m_dialog->width() - m_referenceSize.width());
    const int dy = qMax(0, m_dialog->height() - m_referenceSize.height());
    for (const Entry& entry : m_entries) {
        // QPointer becomes null once its control is deleted, so a destroyed control is skipped.
        if (entry.control == nullptr)
            continue;
        QRect rect = entry.templateRect;
        if (entry.anchor & kAnchorRight) {
            if (entry.anchor & kAnchorLeft)
                rect.setWidth(rect.width() + dx);
            else
                rect.translate(dx, 0);
        }
        if (entry.anchor & kAnchorBottom) {
            if (entry.anchor & kAnchorTop)
                rect.setHeight(rect.height() + dy);
            else
                rect.translate(0, dy);
        }
        // Geometry is set only on a change, so controls already in place get no move or resize
        // events.
        if (entry.control->geometry() != rect)
            entry.control->setGeometry(rect);
    }
}

bool ControlAnchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialog && event->type() == QEvent::Resize)
        Apply();
    // The event is never consumed, so the dialog still handles its own resize.
    return QObject::eventFilter(watched, event);
}
