/*
 * Walks the application's top-level windows and brings the shown, unowned windows and dialogs
 * forward, leaving popups and tool windows alone.
 */
#include "window_activation.h"

#include <QGuiApplication>
#include <QWindow>

namespace mosswick {

void raiseAndActivateWindows()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->transientParent() != nullptr)
            continue;
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        // Clears only the minimised bit, so a window that was also maximised comes back maximised.
        if (window->windowStates().testFlag(Qt::WindowMinimized))
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->raise();
        window->requestActivate();
    }
}

} // namespace mosswick
