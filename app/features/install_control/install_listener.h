#pragma once

#include "install_remove_controller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

// What a card's control binds to: the state, kind, progress and update flag of one item's
// controller, and its completions while the card is shown. Without a controller (a card not given
// one yet, or one whose controller is gone) it reads as an item not installed, with no progress.
class InstallListener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mosswick::InstallRemoveController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(mosswick::InstallRemoveController::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(mosswick::ItemKind::Value kind READ kind NOTIFY kindChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY hasUpdateChanged)
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY installedVersionChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)

public:
    explicit InstallListener(QObject *parent = nullptr);

    InstallRemoveController *controller() const { return m_controller; }
    void setController(InstallRemoveController *controller);

    InstallRemoveController::State state() const;
    ItemKind::Value kind() const;
    double progress() const;
    bool hasUpdate() const;
    QString installedVersion() const;
    QString failureText() const;

Q_SIGNALS:
    void controllerChanged();
    void stateChanged();
    void kindChanged();
    void progressChanged();
    void hasUpdateChanged();
    void installedVersionChanged();
    void failureTextChanged();
    // Forwarded from the controller: a card made later hears nothing of earlier completions.
    void installComplete();
    void uninstallComplete();
    void progressReported(double value);

private:
    void emitAllChanged();

    QPointer<InstallRemoveController> m_controller;
};

} // namespace mosswick
