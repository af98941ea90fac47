#pragma once
// The wizard's private window messages as posted Qt events. The event type
// is the message number (all above QEvent::User), and wParam and lParam keep
// the meaning they have in the design:
//   WM_STATUS_START   3025  progress dialog/page deferred start after initialisation
//   WM_TASK_COMPLETED 3026  dialog/frame/page    a background operation ended
//   WM_WIZARD_ADVANCE 3027  wizard frame         advance without asking the page
// "Posted" always means QCoreApplication::postEvent, never a direct call, so
// a message is handled after the handler that posted it has returned.
#include <QEvent>
#include <QtGlobal>

enum WindowMessageId : int {
    WM_STATUS_START = 3025,
    WM_TASK_COMPLETED = 3026,
    WM_WIZARD_ADVANCE = 3027,
};

class WindowMessage : public QEvent {
public:
    WindowMessage(int message, quintptr wParam, qintptr lParam);

    int Message() const { return static_cast<int>(type()); }
    quintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }

    // Posts the message to receiver (thread-safe; the receiver handles it in
    // its own thread's event loop).
    static void Post(QObject* receiver, int message, quintptr wParam = 0, qintptr lParam = 0);
    // The event as a window message of the given number, or null.
    static const WindowMessage* As(const QEvent* event, int message);

private:
    quintptr m_wParam;
    qintptr m_lParam;
};
