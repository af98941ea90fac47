#include "ui/forms/WindowFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

// The largest client size a window can have on its screen: the screen's
// available size less the room the title bar and the frame need.
QSize AvailableClientSize(const QWidget* window)
{
    const QWidget* owner = window->parentWidget() != nullptr ? window->parentWidget()->window() : window;
    QScreen* screen = owner->screen() != nullptr ? owner->screen() : QApplication::primaryScreen();
    if (screen == nullptr)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The window manager's decorations are not known before the window is
    // shown; the style's title bar and frame are a fair estimate.
    const int frame = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return screen->availableSize() - QSize(2 * frame, title + 2 * frame);
}

}  // namespace

void FitToScreen(QWidget* window, QSize wanted)
{
    const QSize room = AvailableClientSize(window);
    const QSize minimum = window->minimumSizeHint().expandedTo(QSize(0, 0)).boundedTo(room);
    window->setMinimumSize(minimum);
    const QSize hint = window->sizeHint().expandedTo(wanted);
    window->resize(hint.expandedTo(minimum).boundedTo(room));
}
