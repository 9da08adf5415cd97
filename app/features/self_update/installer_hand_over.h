#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

class SelfUpdateController;

// Gives a verified installer to the operating system, once the controller has checked it again
// (SelfUpdateController::launchInstaller). Windows: start it and quit, so that it can replace
// the running program. Elsewhere there is nothing to run: open the folder that holds it.
class InstallerHandOver : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Refuses anything but a controller whose download has been verified and still matches its
    // signed description; true when handed over.
    Q_INVOKABLE bool handOver(QObject *controller);
    static bool canHandOver(const SelfUpdateController *controller);

    // Tests keep the application running after a start.
    void setQuitWhenStarted(bool quit) { m_quitWhenStarted = quit; }

Q_SIGNALS:
    void failed(const QString &text);
    // Handed over without quitting (no installer to run here): what the user is to do next.
    void handedOver(const QString &text);
    // The installer runs.
    void started();

private:
    bool m_quitWhenStarted = true;
};

} // namespace mosswick
