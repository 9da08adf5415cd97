/*
 * Carries out the title bar's and border's requests on the window passed in. ready() attaches the
 * native filter, then fits and centres the window with the two static helpers, and shows it last,
 * so it does not appear at another size or place first. A null window is ignored, and the calls
 * that return bool answer false for it.
 */
#include "frameless_window.h"

#include "windows_frame_filter.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QWindow>

namespace mosswick {

FramelessWindow *FramelessWindow::create(QQmlEngine *, QJSEngine *)
{
    static FramelessWindow frameless;
    // The object is a function static, so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(&frameless, QQmlEngine::CppOwnership);
    return &frameless;
}

int FramelessWindow::windowFlags() const
{
#ifdef Q_OS_WIN
    return Qt::Window;
#else
    return Qt::Window | Qt::FramelessWindowHint;
#endif
}

void FramelessWindow::ready(QWindow *window) const
{
    if (!window)
        return;
    WindowsFrameFilter::attach(window);
    QSize size(minimumWidth(), minimumHeight());
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        size = fittedSize(size, screen->availableGeometry().size());
    window->setMinimumSize(size);
    window->resize(size);
    if (screen)
        window->setPosition(startPosition(size, screen->availableGeometry()));
    window->show();
}

QSize FramelessWindow::fittedSize(const QSize &wanted, const QSize &workArea)
{
    // Bounding by an empty area would shrink the window to nothing.
    if (workArea.isEmpty())
        return wanted;
    return wanted.boundedTo(workArea);
}

QPoint FramelessWindow::startPosition(const QSize &size, const QRect &workArea)
{
    // For 900 × 710 in a 1366 × 700 area at (0, 0), centring gives (233, -5), and the clamp makes
    // it (233, 0).
    QRect frame(QPoint(), size);
    frame.moveCenter(workArea.center());
    return {qMax(frame.left(), workArea.left()), qMax(frame.top(), workArea.top())};
}

bool FramelessWindow::startMove(QWindow *window) const
{
    return window && window->startSystemMove();
}

bool FramelessWindow::startResize(QWindow *window, int edges) const
{
    return window && !isMaximized(window) && window->startSystemResize(Qt::Edges(edges));
}

void FramelessWindow::minimize(QWindow *window) const
{
    if (window)
        window->showMinimized();
}

void FramelessWindow::toggleMaximized(QWindow *window) const
{
    if (!window)
        return;
    if (isMaximized(window))
        window->showNormal();
    else
        window->showMaximized();
}

bool FramelessWindow::isMaximized(QWindow *window) const
{
    return window && window->windowStates().testFlag(Qt::WindowMaximized);
}

void FramelessWindow::close(QWindow *window) const
{
    if (window)
        window->close();
}

} // namespace mosswick
