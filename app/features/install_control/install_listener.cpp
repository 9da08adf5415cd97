/*
 * Stands between a card and its item's controller: it repeats the controller's signals and answers
 * its getters from the controller, or with a fixed default when there is none. Bindings can
 * therefore stay on the listener while setController() swaps the controller underneath.
 */
#include "install_listener.h"

namespace mosswick {

InstallListener::InstallListener(QObject *parent)
    : QObject(parent)
{
}

void InstallListener::setController(InstallRemoveController *controller)
{
    if (m_controller == controller)
        return;
    // Drops every connection from the old controller to this listener, or its later changes and
    // completions would still reach a card that shows another item.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        // This stateChanged has no argument, so Qt drops the controller's; readers fetch the value
        // through state().
        connect(controller, &InstallRemoveController::stateChanged, this, &InstallListener::stateChanged);
        connect(controller, &InstallRemoveController::itemChanged, this, &InstallListener::kindChanged);
        connect(controller, &InstallRemoveController::progressChanged, this, &InstallListener::progressChanged);
        connect(controller, &InstallRemoveController::hasUpdateChanged, this, &InstallListener::hasUpdateChanged);
        connect(controller, &InstallRemoveController::installedVersionChanged, this,
                &InstallListener::installedVersionChanged);
        connect(controller, &InstallRemoveController::failureTextChanged, this, &InstallListener::failureTextChanged);
        connect(controller, &InstallRemoveController::installComplete, this, &InstallListener::installComplete);
        connect(controller, &InstallRemoveController::uninstallComplete, this, &InstallListener::uninstallComplete);
        connect(controller, &InstallRemoveController::progressReported, this, &InstallListener::progressReported);
        // A controller going away reads as none.
        connect(controller, &QObject::destroyed, this, &InstallListener::emitAllChanged);
    }
    // Sent after m_controller is set, so handlers already read the new controller.
    Q_EMIT controllerChanged();
    emitAllChanged();
}

InstallRemoveController::State InstallListener::state() const
{
    return m_controller ? m_controller->state() : InstallRemoveController::NotInstalled;
}

ItemKind::Value InstallListener::kind() const
{
    return m_controller ? m_controller->kind() : ItemKind::None;
}

double InstallListener::progress() const
{
    return m_controller ? m_controller->progress() : 0.0;
}

bool InstallListener::hasUpdate() const
{
    return m_controller && m_controller->hasUpdate();
}

QString InstallListener::installedVersion() const
{
    return m_controller ? m_controller->installedVersion() : QString();
}

QString InstallListener::failureText() const
{
    return m_controller ? m_controller->failureText() : QString();
}

// Also runs on the controller's destroyed signal. Qt has cleared the QPointer by then, so the
// getters give their defaults when bindings read them again.
void InstallListener::emitAllChanged()
{
    Q_EMIT stateChanged();
    Q_EMIT kindChanged();
    Q_EMIT progressChanged();
    Q_EMIT hasUpdateChanged();
    Q_EMIT installedVersionChanged();
    Q_EMIT failureTextChanged();
}

} // namespace mosswick
