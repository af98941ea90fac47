#include "ui/WindowMessage.h"

#include <QCoreApplication>

static_assert(static_cast<int>(WM_END_CELL_EDIT) > static_cast<int>(QEvent::User) &&
                  static_cast<int>(WM_WIZARD_ADVANCE) < static_cast<int>(QEvent::MaxUser),
              "message outside the user range");

WindowMessage::WindowMessage(int message, quintptr wParam, qintptr lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam)
{
}

void WindowMessage::Post(QObject* receiver, int message, quintptr wParam, qintptr lParam)
{
    QCoreApplication::postEvent(receiver, new WindowMessage(message, wParam, lParam));
}

const WindowMessage* WindowMessage::As(const QEvent* event, int message)
{
    if (event == nullptr || static_cast<int>(event->type()) != message)
        return nullptr;
    return static_cast<const WindowMessage*>(event);
}
