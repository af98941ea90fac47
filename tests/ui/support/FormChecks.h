#pragma once
// What a user would see cut or crowded in a window built from forms: a
// visible text with less room than it needs, or two visible controls of one
// parent on top of each other. Each entry names the control.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace vx::test {

inline bool TextCut(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty())
            return false;
        if (label->wordWrap())
            return label->height() < label->heightForWidth(label->width());
        const QRect room = label->contentsRect();
        QString shown = label->text();
        if (label->buddy() != nullptr)
            shown.remove(QLatin1Char('&'));
        const QFontMetrics metrics = label->fontMetrics();
        return room.width() < metrics.horizontalAdvance(shown) || room.height() < metrics.height();
    }
    if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
        // Every heading whole in its column, on as many lines as it needs.
        if (header->orientation() != Qt::Horizontal || header->model() == nullptr)
            return false;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < header->count(); ++column) {
            const QString text = header->model()->headerData(column, Qt::Horizontal).toString();
            const QRect room(0, 0, header->sectionSize(column) - 2 * margin, header->height());
            const QRect needed = header->fontMetrics().boundingRect(room, Qt::TextWordWrap, text);
            if (needed.width() > room.width() || needed.height() > room.height())
                return true;
        }
        return false;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return !button->text().isEmpty() &&
            (button->width() < button->sizeHint().width() || button->height() < button->sizeHint().height());
    return false;
}

inline QString NameOf(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The texts cut and the controls overlapping under window, as
// "cut: name" and "overlap: name/name".
inline QStringList LayoutFaults(const QWidget* window)
{
    QStringList faults;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (widget->isWindow() || !widget->isVisibleTo(window))
            continue;
        if (TextCut(widget))
            faults << QStringLiteral("cut: ") + NameOf(widget);
    }
    // Controls placed by a layout; the parts of a composite control (a
    // list's header and viewport) place themselves.
    QList<const QWidget*> parents {window};
    for (const QWidget* widget : widgets)
        parents << widget;
    for (const QWidget* parent : parents) {
        if (parent->layout() == nullptr)
            continue;
        QList<QWidget*> shown;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isVisibleTo(window))
                shown << child;
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    faults << QStringLiteral("overlap: %1/%2").arg(NameOf(shown[i]), NameOf(shown[j]));
    }
    return faults;
}

}  // namespace vx::test
