#include "ui/WindowMessage.h"

#include <QCoreApplication>
#include <atomic>

namespace {
// Hand-off of a message's data between threads. A runner thread posts to the
// user-interface thread; Qt's event queue orders the two, but Debian's Qt is
// not instrumented, so ThreadSanitizer cannot see that order. The poster
// releases through this counter after it has filled the message, and the
// receiver acquires it before it reads one.
std::atomic<unsigned> g_handOff {0};
}  // namespace

static_assert(static_cast<int>(WM_STATUS_START) > static_cast<int>(QEvent::User) &&
                  static_cast<int>(WM_WIZARD_ADVANCE) < static_cast<int>(QEvent::MaxUser),
              "message outside the user range");

WindowMessage::WindowMessage(int message, quintptr wParam, qintptr lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam)
{
}

void WindowMessage::Post(QObject* receiver, int message, quintptr wParam, qintptr lParam)
{
    auto* event = new WindowMessage(message, wParam, lParam);
    g_handOff.fetch_add(1, std::memory_order_acq_rel);
    QCoreApplication::postEvent(receiver, event);
}

const WindowMessage* WindowMessage::As(const QEvent* event, int message)
{
    if (event == nullptr || static_cast<int>(event->type()) != message)
        return nullptr;
    (void)g_handOff.load(std::memory_order_acquire);
    return static_cast<const WindowMessage*>(event);
}
