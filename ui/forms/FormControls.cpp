/*
 * Finds form controls by their numeric id and fills form texts from the string table. Both walk
 * the widget tree and read the widgets' dynamic properties.
 */
#include "ui/forms/FormControls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QVariant>

#include "ui/forms/UiStrings.h"

QWidget* FindControlWidget(const QWidget* root, int id)
{
    // Level by level, so that the nearer of two equal ids wins.
    QList<QWidget*> level = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // All children of one depth are checked before any widget one level deeper. A root without
    // children gives null.
    while (!level.isEmpty()) {
        QList<QWidget*> next;
        for (QWidget* widget : level) {
            const QVariant value = widget->property(kControlIdProperty);
            if (value.isValid() && value.toInt() == id)
                return widget;
            next += widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        }
        level = next;
    }
    return nullptr;
}

void ApplyFormTexts(QWidget* form, Language language)
{
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    // findChildren leaves out the form itself, so it is added first, and its text goes to its
    // window title.
    widgets.prepend(form);
    for (QWidget* widget : widgets) {
        const QVariant id = widget->property(kTextIdProperty);
        if (!id.isValid())
            continue;
        const QString text = UiString(id.toInt(), language);
        // Widgets other than labels and buttons keep their text even when they carry a text id.
        if (widget == form)
            widget->setWindowTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text);
    }
}
