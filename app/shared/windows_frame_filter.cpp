/*
 * Passes the application's native messages to answerFrameMessage() on behalf of one window, from
 * the call to attach() until that window is destroyed.
 */
#include "windows_frame_filter.h"

#include "core/platform/window_frame.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWindow>

namespace mosswick {

WindowsFrameFilter::WindowsFrameFilter(QWindow *window)
    : m_window(window)
{
}

void WindowsFrameFilter::attach(QWindow *window)
{
#ifdef Q_OS_WIN
    // The property marks a window that already has its filter, so a second call adds none.
    if (!window || window->property("mosswickFrameFilter").toBool())
        return;
    window->setProperty("mosswickFrameFilter", true);
    auto *filter = new WindowsFrameFilter(window);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    // Installing a native event filter does not hand over its ownership, so the window's
    // destruction has to end the filter's life.
    QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(), [filter] {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
    keepNativeFrame(window->winId());
#else
    Q_UNUSED(window);
#endif
}

bool WindowsFrameFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    return answerFrameMessage(eventType, message, m_window->winId(), result);
}

} // namespace mosswick
